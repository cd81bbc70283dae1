// Drawing the mode pictures of a frame on the frame workers: each picture as horizontal bands of
// its image, each band with its own copy of what the drawing advances (the 3D scene's particles
// and clock), taken from the state's scene before and given back after. Live frames size their
// bands by what they cost the frame before; exported frames keep equal bands, so that an export
// comes out the same on every run (where bands meet a pixel may differ from one pass by a level,
// see BandedDrawing).

#include "render/canvas/VisualizerCanvas.h"

namespace kst
{

namespace
{
    PictureBands& nextPictureBands (CanvasRenderState& state)
    {
        const auto index = (size_t) state.picturesThisFrame++;
        while (state.pictureBands.size() <= index)
            state.pictureBands.push_back (std::make_unique<PictureBands>());
        return *state.pictureBands[index];
    }

    /** One copy of the state's scene per band, each with the scene's particles as they are now. */
    void prepareBandScenes (CanvasRenderState& state, int numBands)
    {
        while ((int) state.bandScenes.size() < numBands)
            state.bandScenes.push_back (std::make_unique<Scene3D> (state.scene));

        for (int i = 0; i < numBands; ++i)
        {
            auto& copy = *state.bandScenes[(size_t) i];
            if (copy.getModelVersion() != state.scene.getModelVersion())
                copy = state.scene; // another model: the whole scene, once
            else
                copy.copyMotionFrom (state.scene);
        }
    }
}

void VisualizerCanvas::drawPicture (const FrameValues& f, juce::Graphics* g, juce::Image& target, juce::Rectangle<int> clip,
                                    float opacity, const PictureDrawing& draw)
{
    auto& state = *f.state;
    // A colour set by a renderer replaces the graphics opacity, so a partly transparent picture
    // is composed as a whole and then laid on at its opacity.
    const bool asLayer = opacity < 0.999f;

    if (f.workers->getNumWorkers() <= 1)
    {
        std::optional<juce::Graphics> own;
        if (g == nullptr)
            g = &own.emplace (target);

        juce::Graphics::ScopedSaveState saved (*g);
        g->reduceClipRegion (clip);
        if (asLayer)
            g->beginTransparencyLayer (opacity);
        draw (*g, state.scene);
        if (asLayer)
            g->endTransparencyLayer();
        return;
    }

    clip = clip.getIntersection (target.getBounds());
    if (clip.isEmpty())
        return;

    auto& bands = nextPictureBands (state);
    auto& workers = *f.workers;
    const auto sizeByCost = ! f.isExport;
    prepareBandScenes (state, BandedDrawing::getBandCount (workers.getNumWorkers(), sizeByCost));
    auto& scenes = state.bandScenes;

    if (! asLayer)
    {
        bands.onTarget.draw (target, clip, workers, [&] (juce::Graphics& band, int index) { draw (band, *scenes[(size_t) index]); },
                             sizeByCost);
    }
    else
    {
        // As the framework's transparency layer: a clear image of the clip's size with the origin
        // moved to the clip's corner, drawn into, then laid over the target at the opacity.
        auto& layer = state.pictureLayer;
        if (! layer.isValid() || layer.getWidth() != clip.getWidth() || layer.getHeight() != clip.getHeight())
            layer = juce::Image (juce::Image::ARGB, clip.getWidth(), clip.getHeight(), false);

        bands.onLayer.draw (layer, layer.getBounds(), workers, [&] (juce::Graphics& band, int index)
        {
            const auto rows = bands.onLayer.getRows (index);
            band.setColour (juce::Colours::transparentBlack);
            band.getInternalContext().fillRect ({ 0, rows.getStart(), clip.getWidth(), rows.getLength() }, true);
            band.setOrigin (-clip.getPosition());
            draw (band, *scenes[(size_t) index]);
        }, sizeByCost);

        bands.onTarget.draw (target, clip, workers, [&] (juce::Graphics& band, int)
        {
            band.setOpacity (opacity);
            band.drawImageAt (layer, clip.getX(), clip.getY());
        }, sizeByCost);
    }

    // Every band advanced the particles alike: the first band's are the frame's.
    state.scene.copyMotionFrom (*scenes.front());
}

void VisualizerCanvas::layImage (const FrameValues& f, juce::Graphics& g, juce::Image& target, const juce::Image& image,
                                 float opacity)
{
    if (f.workers->getNumWorkers() <= 1)
    {
        g.setOpacity (opacity);
        g.drawImageAt (image, 0, 0);
        g.setOpacity (1.0f);
        return;
    }

    nextPictureBands (*f.state).onTarget.draw (target, target.getBounds(), *f.workers, [&] (juce::Graphics& band, int)
    {
        band.setOpacity (opacity);
        band.drawImageAt (image, 0, 0);
    }, ! f.isExport);
}

} // namespace kst
