#pragma once

#include "app/media/MediaLabels.h"

// The media labels live with the media area; the assist code names them here.
namespace kestrow::editor::assist {

using media::lastPathComponent;
using media::mediaFallbackLabel;
using media::mediaPlaceholderSymbolName;

}  // namespace kestrow::editor::assist
