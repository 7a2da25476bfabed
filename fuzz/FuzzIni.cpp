// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file reader (IniText) on any bytes: parsing keeps the text byte for
// byte, every read is answered, and a written value reads back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "IniText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  IniText text = IniText::Parse(bytes);
  if (text.Bytes() != bytes) std::abort();
  for (const std::string& section : text.SectionNames()) {
    for (const std::string& key : text.KeyNames(section)) {
      const auto value = text.Value(section, key);
      if (!value || value->size() > IniText::kMaxValueBytes) std::abort();
      text.ReadInteger(section, key, 0);
      text.ReadBool(section, key, false);
    }
  }
  text.WriteString("config", "Quality", "75");
  text.WriteInteger("Extension", "ToolA", -12);
  const IniText again = IniText::Parse(text.Bytes());
  if (again.ReadInteger("config", "Quality", 0) != 75 || again.ReadInteger("Extension", "ToolA", 0) != -12)
    std::abort();
  return 0;
}
