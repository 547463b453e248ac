/*
 * Closes a view asked to close mid-rendering, then grants later requests.
 */
#include "viewers/view_sink.h"

namespace sectorium::viewers {

void FinishRendering(ViewSink& sink) {
  if (sink.StopRequested()) sink.CloseView();
  sink.SetStopRequested(true);
}

}  // namespace sectorium::viewers
