#include "render/canvas/CanvasRenderState.h"

namespace kst
{

std::unique_ptr<CanvasRenderState> CanvasRenderState::makeFreshCopy() const
{
    auto fresh = std::make_unique<CanvasRenderState>();
    fresh->scene.copyModelFrom (scene);
    fresh->overlays.userLogo = overlays.userLogo; // images are shared, never drawn into
    fresh->overlays.titleText = overlays.titleText;
    return fresh;
}

} // namespace kst
