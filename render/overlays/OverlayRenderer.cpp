#include "render/overlays/OverlayRenderer.h"

namespace kst
{

OverlayRenderer::OverlayRenderer()
{
    buildEmblem();
}

bool OverlayRenderer::loadLogo (const juce::File& file)
{
    if (! file.existsAsFile())
        return false;

    auto image = juce::ImageFileFormat::loadFrom (file);

    if (! image.isValid())
        return false;

    userLogo = image;
    return true;
}

} // namespace kst
