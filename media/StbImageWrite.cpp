// stb's image writers, compiled on their own: its JPEG writer shifts negative values left, which
// GCC defines (and C++20 too) but the undefined-behaviour sanitizer reports, so the sanitizer
// build lets that one check go for this file alone.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
