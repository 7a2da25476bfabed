/* SPDX-License-Identifier: MIT */
#include "MadeProfiles.h"

#include <stdlib.h>
#include <string.h>

#include <lcms2.h>

/* Builds ICC profiles in memory with lcms2 from chromaticities and a tone curve, and decides when
   such numbers simply mean sRGB. lumesa_cicp_profile turns code points into primaries and a curve
   and passes them to lumesa_make_rgb_profile. Both public builders open an lcms2 context of their
   own, make the curve in it and leave assembly and serialising to make_profile. A failure at any
   of these steps travels up as a null pointer. The shared data are constants, so no call depends
   on an earlier one. */
#define D65 {0.3127, 0.3290}

const LumesaPrimaries lumesa_adobe_rgb = {D65, {0.64, 0.33}, {0.21, 0.71}, {0.15, 0.06}};

const LumesaPrimaries lumesa_srgb_primaries = {D65, {0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}};

/* A hair over the tolerance, so that a value stored in decimals at its very edge counts. */
static int near(double a, double b, double tolerance) {
  tolerance += 1e-9;
  /* Both differences are tested instead of an absolute value; a NaN fails the comparisons and so
     counts as not near. */
  return a - b <= tolerance && b - a <= tolerance;
}

int lumesa_primaries_are_srgb(const LumesaPrimaries* p) {
  const double* given[4] = {p->white, p->red, p->green, p->blue};
  const double* srgb[4] = {lumesa_srgb_primaries.white, lumesa_srgb_primaries.red, lumesa_srgb_primaries.green,
                           lumesa_srgb_primaries.blue};
  /* One coordinate out of range is enough to refuse: the 625-line green x of 0.29 is 0.01 from
     sRGB's 0.30, so that set keeps its own profile. */
  for (int i = 0; i < 4; ++i)
    if (!near(given[i][0], srgb[i][0], 0.001) || !near(given[i][1], srgb[i][1], 0.001)) return 0;
  return 1;
}

int lumesa_gamma_means_srgb(double encodingExponent, const LumesaPrimaries* primaries) {
  const double expected = 0.45455; /* 1/2.2 as PNG stores it */
  /* The accepted range is about 0.45228 to 0.45682. Adobe RGB's exponent, 256/563 or about
     0.45471, falls inside it too, so only the primaries tell the two apart. */
  if (!near(encodingExponent, expected, expected * 0.005)) return 0;
  return !primaries || lumesa_primaries_are_srgb(primaries);
}

/* The caller owns the curve. An exponent that is zero, negative or NaN gives NULL, which
   make_profile accepts and turns into a failed build. */
static cmsToneCurve* make_curve(cmsContext context, int curve, double gamma) {
  /* lcms2's parametric type 4: Y = (aX + b)^g for X >= d, else cX. */
  static const double srgb[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
  /* The two pieces meet at the threshold: 0.081 / 4.5 is 0.018, and ((0.081 + 0.099) / 1.099)^(1 /
     0.45) is very nearly the same. */
  static const double bt709[5] = {1.0 / 0.45, 1.0 / 1.099, 0.099 / 1.099, 1.0 / 4.5, 0.081};
  switch (curve) {
    case LUMESA_CURVE_SRGB: return cmsBuildParametricToneCurve(context, 4, srgb);
    case LUMESA_CURVE_BT709: return cmsBuildParametricToneCurve(context, 4, bt709);
    default: return gamma > 0 ? cmsBuildGamma(context, gamma) : NULL;
  }
}

/* Swallows lcms2's messages; callers learn of a failure from the null result alone. */
static void quiet(cmsContext context, cmsUInt32Number code, const char* text) {
  (void)context, (void)code, (void)text;
}

/* The header's creation date, which lcms2 sets to the present moment, as a fixed one:
   the same colour space then always gives the same bytes, and the JPEGs that carry
   them do too. No profile ID is written, so none needs computing again. */
static void fix_date(unsigned char* icc) {
  /* The ICC header holds the date at bytes 24 to 35 as six big-endian 16-bit numbers, so 0x07d0 is
     the year 2000. The caller must make sure that at least 36 bytes exist. */
  static const unsigned char date[12] = {0x07, 0xd0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0}; /* 2000-01-01 00:00:00 */
  memcpy(icc + 24, date, sizeof date);
}

/* Takes the tone curve and frees it. */
static unsigned char* make_profile(cmsContext context, const LumesaPrimaries* p, cmsToneCurve* tone,
                                   const char* description, size_t* size) {
  unsigned char* bytes = NULL;
  cmsHPROFILE profile = NULL;
  cmsMLU* text = cmsMLUalloc(context, 1);
  const cmsCIExyY white = {p->white[0], p->white[1], 1.0};
  const cmsCIExyYTRIPLE colorants = {
      {p->red[0], p->red[1], 1.0}, {p->green[0], p->green[1], 1.0}, {p->blue[0], p->blue[1], 1.0}};
  /* Going from xyY to XYZ divides by y, so a zero y must not reach lcms2. A null tone or text also
     ends here, leaving profile null for the steps below to skip. */
  if (tone && text && p->white[1] > 0 && p->red[1] > 0 && p->green[1] > 0 && p->blue[1] > 0) {
    cmsToneCurve* curves[3] = {tone, tone, tone};
    profile = cmsCreateRGBProfileTHR(context, &white, &colorants, curves);
  }
  cmsUInt32Number length = 0;
  /* The description is written after creation to replace the one lcms2 puts in by itself. Saving
     to a null buffer only measures the profile, and the second save below fills a buffer of that
     length. */
  if (profile && cmsMLUsetASCII(text, "en", "US", description) &&
      cmsWriteTag(profile, cmsSigProfileDescriptionTag, text) && cmsSaveProfileToMem(profile, NULL, &length) &&
      length > 0) {
    bytes = (unsigned char*)malloc(length);
    if (bytes && !cmsSaveProfileToMem(profile, bytes, &length)) {
      free(bytes);
      bytes = NULL;
    }
    if (bytes && length >= 36) fix_date(bytes);
    *size = length;
  }
  /* Reached on success and failure alike. The one curve stood in all three channel slots, so it is
     freed once. */
  if (profile) cmsCloseProfile(profile);
  if (text) cmsMLUfree(text);
  if (tone) cmsFreeToneCurve(tone);
  return bytes;
}

unsigned char* lumesa_make_rgb_profile(const LumesaPrimaries* p, int curve, double gamma, const char* description,
                                       size_t* size) {
  cmsContext context = cmsCreateContext(NULL, NULL);
  if (!context) return NULL;
  cmsSetLogErrorHandlerTHR(context, quiet);
  /* The curve belongs to this context, so it has to be made, used and freed before the context is
     deleted. The returned bytes come from malloc() and outlive it. */
  unsigned char* bytes = make_profile(context, p, make_curve(context, curve, gamma), description, size);
  cmsDeleteContext(context);
  return bytes;
}

unsigned char* lumesa_make_rgb_profile_tabulated(const LumesaPrimaries* p, const float* values, unsigned count,
                                                 const char* description, size_t* size) {
  cmsContext context = cmsCreateContext(NULL, NULL);
  if (!context) return NULL;
  cmsSetLogErrorHandlerTHR(context, quiet);
  unsigned char* bytes =
      make_profile(context, p, cmsBuildTabulatedToneCurveFloat(context, count, values), description, size);
  cmsDeleteContext(context);
  return bytes;
}

/* The name is a string literal, handed out by lumesa_cicp_profile without a copy, so callers must
   not free it. */
typedef struct {
  unsigned code;
  LumesaPrimaries primaries;
  const char* name;
} PrimariesEntry;

/* Colour primaries of H.273; 1 (BT.709, sRGB's) and 2 (unspecified) are handled apart. */
static const PrimariesEntry primaries_table[] = {
    {4, {{0.310, 0.316}, {0.67, 0.33}, {0.21, 0.71}, {0.14, 0.08}}, "BT.470 System M"},
    {5, {D65, {0.64, 0.33}, {0.29, 0.60}, {0.15, 0.06}}, "BT.601 625-line"},
    {6, {D65, {0.630, 0.340}, {0.310, 0.595}, {0.155, 0.070}}, "BT.601 525-line"},
    {7, {D65, {0.630, 0.340}, {0.310, 0.595}, {0.155, 0.070}}, "SMPTE 240M"},
    {8, {{0.310, 0.316}, {0.681, 0.319}, {0.243, 0.692}, {0.145, 0.049}}, "Generic film"},
    {9, {D65, {0.708, 0.292}, {0.170, 0.797}, {0.131, 0.046}}, "BT.2020"},
    {11, {{0.314, 0.351}, {0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}}, "DCI-P3"},
    {12, {D65, {0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}}, "Display P3"},
    {22, {D65, {0.630, 0.340}, {0.295, 0.605}, {0.155, 0.077}}, "EBU Tech. 3213"},
};

int lumesa_cicp_profile(unsigned primaries, unsigned transfer, unsigned char** icc, size_t* size, const char** name) {
  *icc = NULL;
  *size = 0;
  *name = NULL;
  /* Tested before the primaries, so an HDR transfer is reported as such even when the primaries
     are unknown. */
  if (transfer == 16 || transfer == 18) return LUMESA_CICP_HDR;
  int curve;
  double gamma = 1.0;
  switch (transfer) {
    case 2:  /* unspecified: taken as sRGB, as viewers do */
    case 13: curve = LUMESA_CURVE_SRGB; break;
    case 1:
    case 6:
    case 14:
    case 15: curve = LUMESA_CURVE_BT709; break;
    case 4: curve = LUMESA_CURVE_GAMMA, gamma = 2.2; break;
    case 5: curve = LUMESA_CURVE_GAMMA, gamma = 2.8; break;
    case 8: curve = LUMESA_CURVE_GAMMA, gamma = 1.0; break;
    default: return LUMESA_CICP_UNKNOWN;
  }
  const LumesaPrimaries* chosen = NULL;
  const char* chosenName = NULL;
  /* Unspecified primaries are taken as sRGB's. Codes 1 and 13 need no profile, while 1 and 1 get
     one named "BT.709", as the curve differs. */
  if (primaries == 1 || primaries == 2) {
    if (curve == LUMESA_CURVE_SRGB) return LUMESA_CICP_SRGB;
    chosen = &lumesa_srgb_primaries;
    chosenName = "BT.709";
  }
  /* Skipped when the primaries were settled above, and ended by the first match. Codes absent from
     the table, such as 3 or 10, leave chosen null. */
  for (size_t i = 0; !chosen && i < sizeof primaries_table / sizeof primaries_table[0]; ++i)
    if (primaries_table[i].code == primaries) {
      chosen = &primaries_table[i].primaries;
      chosenName = primaries_table[i].name;
    }
  if (!chosen) return LUMESA_CICP_UNKNOWN;
  /* Display P3 is P3 with sRGB's curve; with another curve it is P3 D65 only. */
  if (primaries == 12 && curve != LUMESA_CURVE_SRGB) chosenName = "P3 D65";
  *icc = lumesa_make_rgb_profile(chosen, curve, gamma, chosenName, size);
  /* *name is still null here, so a name is given only together with a profile. */
  if (!*icc) return LUMESA_CICP_UNKNOWN;
  *name = chosenName;
  return LUMESA_CICP_PROFILE;
}
