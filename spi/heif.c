/* SPDX-License-Identifier: MIT */
/*
 * HEIC and AVIF through libheif: the primary image, 8 bits per sample, alpha dropped.
 * Rotation, mirroring and cropping are not applied, as orientation is ignored elsewhere.
 */
#include <stdlib.h>
#include <string.h>

#include <libheif/heif.h>

#include "MadeProfiles.h"
#include "SpiCommon.h"

static const char* const about[] = {"00IN", "lumesa HEIF/AVIF reader (libheif)", "*.heic;*.heif;*.avif",
                                    "HEIC/AVIF"};

static int probe(const unsigned char* head, size_t n) {
  return heif_check_filetype(head, (int)n) == heif_filetype_yes_supported;
}

typedef struct {
  struct heif_context* context;
  struct heif_image_handle* handle;
} Heif;

static void close_heif(Heif* h) {
  if (h->handle) heif_image_handle_release(h->handle);
  if (h->context) heif_context_free(h->context);
}

static int open_heif(Heif* h, const SpiSource* src) {
  memset(h, 0, sizeof *h);
  h->context = heif_context_alloc();
  if (!h->context) return SPI_OUT_OF_MEMORY;
  /* The limit is per side, on the coded picture too (which may differ from the size the
     file declares). A side of 16384 keeps every picture within SPI_MAX_PIXELS and the
     library's own sizes within int: a file coding 37440 x 63383 crashes it. */
  heif_context_set_maximum_image_size_limit(h->context, 16384);
  if (heif_context_read_from_memory_without_copy(h->context, src->data, src->size, NULL).code != heif_error_Ok ||
      heif_context_get_primary_image_handle(h->context, &h->handle).code != heif_error_Ok) {
    close_heif(h);
    return SPI_BROKEN_DATA;
  }
  return SPI_SUCCESS;
}

/* The stored size: what decoding without transformations yields. */
static void stored_size(const Heif* h, int* width, int* height) {
  *width = heif_image_handle_get_ispe_width(h->handle);
  *height = heif_image_handle_get_ispe_height(h->handle);
  if (*width <= 0 || *height <= 0) {
    *width = heif_image_handle_get_width(h->handle);
    *height = heif_image_handle_get_height(h->handle);
  }
}

static int measure(const SpiSource* src, int* width, int* height, int* bitCount) {
  Heif h;
  int rc = open_heif(&h, src);
  if (rc != SPI_SUCCESS) return rc;
  stored_size(&h, width, height);
  *bitCount = 24;
  close_heif(&h);
  return SPI_SUCCESS;
}

static int copy_pixels(const struct heif_image* image, SpiDib* dib) {
  int width = heif_image_get_width(image, heif_channel_interleaved);
  int height = heif_image_get_height(image, heif_channel_interleaved);
  int stride = 0;
  const uint8_t* plane = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
  if (!plane || heif_image_get_bits_per_pixel_range(image, heif_channel_interleaved) != 8) return SPI_BROKEN_DATA;
  int rc = spi_dib_alloc(dib, width, height, 24);
  if (rc != SPI_SUCCESS) return rc;
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = plane + (size_t)y * (size_t)stride;
    unsigned char* out = spi_dib_row(dib, y);
    for (int x = 0; x < width; ++x, in += 3, out += 3) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
    }
  }
  return SPI_SUCCESS;
}

static int decode(const SpiSource* src, SpiDib* dib, SPI_PROGRESS progress, intptr_t lData) {
  (void)progress;
  (void)lData;
  Heif h;
  int rc = open_heif(&h, src);
  if (rc != SPI_SUCCESS) return rc;
  int width, height;
  stored_size(&h, &width, &height);
  struct heif_decoding_options* options = heif_decoding_options_alloc();
  struct heif_image* image = NULL;
  if (!spi_size_ok((uint64_t)(width > 0 ? width : 0), (uint64_t)(height > 0 ? height : 0)))
    rc = width > 0 && height > 0 ? SPI_OUT_OF_MEMORY : SPI_BROKEN_DATA;
  else if (!options)
    rc = SPI_OUT_OF_MEMORY;
  else {
    options->ignore_transformations = 1;
    options->convert_hdr_to_8bit = 1;
    if (heif_decode_image(h.handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, options).code !=
        heif_error_Ok)
      rc = SPI_BROKEN_DATA;
    else if (heif_image_get_width(image, heif_channel_interleaved) != width ||
             heif_image_get_height(image, heif_channel_interleaved) != height)
      rc = SPI_BROKEN_DATA; /* the coded picture is not the one the file declares */
    else
      rc = copy_pixels(image, dib);
  }
  if (image) heif_image_release(image);
  if (options) heif_decoding_options_free(options);
  close_heif(&h);
  return rc;
}

/* The file's ICC profile, or one made for its nclx code points (none for sRGB, and
   none for PQ or HLG, which are shown as sRGB). libheif turns YCbCr into RGB with the
   nclx matrix but leaves primaries and curve as they are. */
static int profile(const SpiSource* src, unsigned char** icc, size_t* size) {
  Heif h;
  int rc = open_heif(&h, src);
  if (rc != SPI_SUCCESS) return rc;
  enum heif_color_profile_type type = heif_image_handle_get_color_profile_type(h.handle);
  if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
    size_t n = heif_image_handle_get_raw_color_profile_size(h.handle);
    *icc = n > 0 ? (unsigned char*)malloc(n) : NULL;
    if (n > 0 && !*icc)
      rc = SPI_OUT_OF_MEMORY;
    else if (*icc && heif_image_handle_get_raw_color_profile(h.handle, *icc).code != heif_error_Ok) {
      free(*icc);
      *icc = NULL;
    } else {
      *size = n;
    }
  } else if (type == heif_color_profile_type_nclx) {
    struct heif_color_profile_nclx* nclx = NULL;
    const char* name = NULL;
    if (heif_image_handle_get_nclx_color_profile(h.handle, &nclx).code == heif_error_Ok && nclx)
      lumesa_cicp_profile(nclx->color_primaries, nclx->transfer_characteristics, icc, size, &name);
    if (nclx) heif_nclx_color_profile_free(nclx);
  }
  close_heif(&h);
  return rc;
}

const SpiFormat spi_format = {about, 4, 64, 0, probe, measure, decode, profile};
