#pragma once

#include "platform/base/JsonReader.h"
#include "platform/base/PerfRecorder.h"

template <>
struct kf::JsonDecode<kf::PerfRecorder::Phase> {
  // An object with the text "name" and the number "ms".
  static JsonResult<kf::PerfRecorder::Phase> decode(const Json& value, const std::string& path);
};
