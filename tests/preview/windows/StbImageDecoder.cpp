// SPDX-License-Identifier: MIT
// The independent reader of the saved files for the Windows test build:
// stb_image is one header, so it is compiled here with the cross compiler
// instead of linked from the host's library.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#include <stb_image.h>
