#include "render/overlays/OverlayRenderer.h"
#include "engine/platform/RegularFileAccess.h"

namespace kst
{

OverlayRenderer::OverlayRenderer()
{
    buildEmblem();
}

bool OverlayRenderer::loadLogo (const juce::File& file)
{
    // Only a regular file is opened: a FIFO named as the logo would block the open for ever.
    auto in = RegularFileAccess::openRegularFile (file);
    if (in == nullptr)
        return false;

    auto image = juce::ImageFileFormat::loadFrom (*in);

    if (! image.isValid())
        return false;

    userLogo = image;
    return true;
}

} // namespace kst
