/* SPDX-License-Identifier: MIT */
/*
 * ICC profiles made with lcms2 for colour spaces that a file names by numbers rather
 * than by a profile: coding-independent code points (PNG cICP, HEIF nclx), PNG gamma
 * and chromaticities, the Adobe RGB mark of EXIF. Plain C, so that the decoder
 * plug-ins can hand over the same profiles as the program's own readers make.
 */
#ifndef LUMESA_MADE_PROFILES_H
#define LUMESA_MADE_PROFILES_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* CIE xy chromaticities of the white point and of the red, green and blue primaries. */
typedef struct {
  double white[2], red[2], green[2], blue[2];
} LumesaPrimaries;

enum LumesaCurve {
  LUMESA_CURVE_SRGB,  /* IEC 61966-2-1 */
  LUMESA_CURVE_BT709, /* the inverse of the BT.709 camera curve */
  LUMESA_CURVE_GAMMA  /* a pure power of the given exponent (1 is linear) */
};

/* An RGB matrix-and-curves profile, version 4, with the description given. Returns
   the profile's bytes from malloc() and their number in *size, or NULL when lcms2
   refuses the primaries (collinear, zero luminance...). */
unsigned char* lumesa_make_rgb_profile(const LumesaPrimaries* primaries, int curve, double gamma,
                                       const char* description, size_t* size);

/* The same with a tone curve given by count values (0 to 1) at evenly spaced inputs. */
unsigned char* lumesa_make_rgb_profile_tabulated(const LumesaPrimaries* primaries, const float* values,
                                                 unsigned count, const char* description, size_t* size);

/* What the code points of ITU-T H.273 (colour primaries, transfer characteristics)
   say about a picture. */
enum LumesaCicp {
  LUMESA_CICP_SRGB,     /* sRGB, or unspecified: nothing to do */
  LUMESA_CICP_PROFILE,  /* *icc holds a profile from malloc() */
  LUMESA_CICP_HDR,      /* PQ or HLG: beyond this program's reach */
  LUMESA_CICP_UNKNOWN   /* a code point that is reserved or not handled */
};

/* Turns the code points into a profile when they describe something other than sRGB;
   *name is a static text naming the space ("Display P3"), or NULL. */
int lumesa_cicp_profile(unsigned primaries, unsigned transfer, unsigned char** icc, size_t* size,
                        const char** name);

/* sRGB's primaries and D65 white. */
extern const LumesaPrimaries lumesa_srgb_primaries;

/* Whether the primaries and white are sRGB's, each x and y within 0.001. */
int lumesa_primaries_are_srgb(const LumesaPrimaries* primaries);

/* Whether a pure power curve, given by its encoding exponent (PNG's gAMA over 100000,
   JPEG XL's gamma), with these primaries (NULL: none stated) stands for sRGB: an
   exponent within 0.5 % of 0.45455 (1/2.2) and sRGB's primaries. Writers mark sRGB that way
   for readers that know no other mark; taking it for a space of its own shifts the
   shadows and puts a needless profile into every JPEG made from the picture. */
int lumesa_gamma_means_srgb(double encodingExponent, const LumesaPrimaries* primaries);

/* The primaries of Adobe RGB (1998), with its gamma of 563/256. */
extern const LumesaPrimaries lumesa_adobe_rgb;
#define LUMESA_ADOBE_RGB_GAMMA (563.0 / 256.0)

#ifdef __cplusplus
}
#endif

#endif
