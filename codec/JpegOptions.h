// SPDX-License-Identifier: GPL-3.0-or-later
// The encoder's choices by name, and when two option records encode alike. The
// encoder dialog shows these names, the command line takes them and the settings
// file stores them: one table, so that the three cannot drift apart.
#pragma once

#include <QtGlobal>
#include <cstddef>

#include "JpegCodec.h"

namespace jpegcodec {

// Every field alike; markers by their content, no markers being the same as empty ones.
bool operator==(const Options& a, const Options& b);
inline bool operator!=(const Options& a, const Options& b) { return !(a == b); }

// One choice's names: the dialog's label (a source text the dialog translates in its
// own context), the command line's option and the settings file's key.
struct ChoiceNames {
  const char* shown;
  const char* command;
  const char* setting;
};

inline constexpr ChoiceNames kSubsamplingChoice = {QT_TRANSLATE_NOOP("TEncoderDialog", "色差の間引き(&C)"),
                                                   "--subsampling", "subsampling"};
inline constexpr ChoiceNames kProgressiveChoice = {QT_TRANSLATE_NOOP("TEncoderDialog", "プログレッシブ(&P)"),
                                                   "--progressive", "progressive"};
inline constexpr ChoiceNames kOptimizeChoice = {QT_TRANSLATE_NOOP("TEncoderDialog", "ハフマン表を最適化(&H)"),
                                                "--optimize", "optimize"};
inline constexpr ChoiceNames kMetadataChoice = {
    QT_TRANSLATE_NOOP("TEncoderDialog", "メタデータ (EXIF・ICC・XMP) を引き継ぐ(&M)"), "--keep-metadata",
    "metadata"};

inline constexpr ChoiceNames kEncoderChoice = {QT_TRANSLATE_NOOP("TEncoderDialog", "エンコーダー(&E)"), "--encoder",
                                               "encoder"};
inline constexpr ChoiceNames kChromaOffsetChoice = {
    QT_TRANSLATE_NOOP("TEncoderDialog", "色差の画質（輝度との差）(&D)"), "--chroma-offset", "chroma_quality_offset"};

// The values of the encoder choice, in the dialog's order, the default first.
struct EncoderName {
  Encoder value;
  const char* shown;    // the dialog's row and the status line's name
  const char* command;  // the value of --encoder
  const char* setting;  // the value of the settings key
};
inline constexpr EncoderName kEncoderNames[] = {
    {Encoder::Standard, QT_TRANSLATE_NOOP("TEncoderDialog", "標準"), "standard", "standard"},
    {Encoder::Compact, QT_TRANSLATE_NOOP("TEncoderDialog", "コンパクト"), "compact", "compact"}};
inline constexpr size_t kEncoderCount = sizeof kEncoderNames / sizeof kEncoderNames[0];

// The row of an encoder; the first row for a value the table lacks.
const EncoderName& NamesOf(Encoder value);

// The values of the subsampling choice, in the dialog's order, the default first.
struct SubsamplingName {
  Subsampling value;
  const char* shown;    // the dialog's row
  const char* command;  // the value of --subsampling
  const char* setting;  // the value of the settings key
};
inline constexpr SubsamplingName kSubsamplingNames[] = {
    {Subsampling::S420, QT_TRANSLATE_NOOP("TEncoderDialog", "4:2:0（標準）"), "420", "4:2:0"},
    {Subsampling::S422, QT_TRANSLATE_NOOP("TEncoderDialog", "4:2:2"), "422", "4:2:2"},
    {Subsampling::S444, QT_TRANSLATE_NOOP("TEncoderDialog", "4:4:4（間引きなし）"), "444", "4:4:4"}};
inline constexpr size_t kSubsamplingCount = sizeof kSubsamplingNames / sizeof kSubsamplingNames[0];

// The row of a subsampling; the first row for a value the table lacks.
const SubsamplingName& NamesOf(Subsampling value);

}  // namespace jpegcodec
