// The choice of renderer by a viewer window's view kind code ("0" to "7").
#pragma once

#include <optional>
#include <string_view>

#include "core/disc.h"
#include "viewers/file_bytes.h"
#include "viewers/view_sink.h"

namespace sectorium::viewers {

inline constexpr std::string_view kViewText = "0";
inline constexpr std::string_view kViewHex = "1";
inline constexpr std::string_view kViewBasic = "2";
inline constexpr std::string_view kViewMap = "3";
inline constexpr std::string_view kViewCat = "4";
inline constexpr std::string_view kViewEx = "5";
inline constexpr std::string_view kViewDisassembly = "6";
inline constexpr std::string_view kViewWordwise = "7";

// Kinds that show one file rather than a drive.
bool IsFileKind(std::string_view kind);

// Runs the renderer of `kind` for `drive`; the file kinds need `file` and render nothing
// without one, as does an unknown kind. A kind that renders nothing still ends the rendering,
// so that its window closes at the first request.
void RenderKind(std::string_view kind, const Disc& disc, int drive,
                const std::optional<FileSource>& file, ViewSink& sink);

}  // namespace sectorium::viewers
