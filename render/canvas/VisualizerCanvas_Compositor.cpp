// The frame compositor: one complete picture from the parameters, the analysis frame and the
// timeline at a moment. The grid wall and the HUD are in VisualizerCanvas_Grid.cpp.

#include "render/canvas/VisualizerCanvas.h"
#include "render/effects/FrameSettings.h"
#include "render/effects/FramePixels.h"

#include "engine/parameters/ParameterAccess.h"
#include "engine/timeline/SceneClipMode.h"
#include "render/effects/ModulationMatrix.h"
#include "render/effects/SnapFilters.h"
#include "render/effects/SoftwareEffects.h"

#include <cstring>

namespace kst
{

namespace
{
    // The layer pass and findOpenGLPicture both test scene tracks against this limit. They have to
    // agree on which tracks are skipped, or the two passes would number the scene pictures
    // differently.
    constexpr float invisible = 0.001f;        // layers at or below this opacity are skipped
    // A media layer's zoom is this value divided by its distance: 4.2 gives 1, 8.4 gives 0.5. It
    // is also the default of the distance lane, so a track without that lane keeps its size.
    constexpr float mediaZoomReference = 4.2f; // the zoom distance at which a media layer is 1:1

    // The cast drops the fraction before the limits apply: 3.9 becomes 3, 0.4 becomes 1 and 9
    // becomes 6.
    int clampWallSize (float value) { return juce::jlimit (1, 6, (int) value); }
    float modulationOf (const float* m, ModulationTarget t) { return m[(int) t]; }

    /** The type of a track that draws (valid and not muted), read under the model lock: an
        export composes on its own thread. */
    std::optional<TrackType> drawableTrackType (const TimelineModel& timeline, int track)
    {
        const juce::ScopedLock sl (timeline.lock);
        // The index is checked first, so a track that has gone since the draw order was read
        // yields no type instead of an access past the end.
        if (! timeline.isValidTrackIndex (track) || timeline.tracks[(size_t) track].muted)
            return std::nullopt;
        return timeline.tracks[(size_t) track].type;
    }

    /** Copies `area` of one ARGB image to `at` in another, which is made (or remade) large
        enough when it is the smaller one. */
    void copyArea (const juce::Image& from, juce::Rectangle<int> area, juce::Image& to, juce::Point<int> at)
    {
        // Clipping to the source comes first; `at` is where the corner of the clipped area lands.
        area = area.getIntersection (from.getBounds());
        if (area.isEmpty())
            return;

        // A remade image is at least as large as the source, so areas that change from frame to
        // frame can reuse it. Its pixels start undefined, so a caller may read back only the area
        // it copied in. When the frame itself is the target the area already fits, and the frame
        // is not replaced.
        if (! to.isValid() || to.getWidth() < at.x + area.getWidth() || to.getHeight() < at.y + area.getHeight())
            to = juce::Image (juce::Image::ARGB, juce::jmax (from.getWidth(), at.x + area.getWidth()),
                              juce::jmax (from.getHeight(), at.y + area.getHeight()), false);

        const juce::Image::BitmapData source (from, area.getX(), area.getY(), area.getWidth(), area.getHeight());
        const juce::Image::BitmapData target (to, at.x, at.y, area.getWidth(), area.getHeight(),
                                              juce::Image::BitmapData::writeOnly);
        // Rows are copied one at a time because the two images may have different line strides.
        // The 4 bytes per pixel hold for ARGB images only.
        for (int y = 0; y < area.getHeight(); ++y)
            std::memcpy (target.getLinePointer (y), source.getLinePointer (y), (size_t) area.getWidth() * 4);
    }

    /** The media-track lanes that act as snap filters on the layer rectangle, in drawing order. */
    const std::pair<const char*, SnapFilterType> mediaLaneFilters[] = {
        { "fx_glitch", SnapFilterType::Glitch },
        { "fx_bloom", SnapFilterType::BloomGlow },
        { "fx_chromatic", SnapFilterType::ChromaticPrism },
        { "fx_crt_scanlines", SnapFilterType::CrtScanlines },
        { "fx_pixelate", SnapFilterType::Pixelate8Bit },
        { "fx_feedback_trail", SnapFilterType::FeedbackTrails },
        { "fx_vignette", SnapFilterType::CinemaVignette },
    };
}

//==============================================================================
VisualizerCanvas::FrameValues VisualizerCanvas::buildFrameValues (CanvasRenderState& state, const FrameInputs& inputs,
                                                                  double time, bool isExport, int width, int height) const
{
    FrameValues f;
    f.state = &state;
    // The frame keeps plain pointers to the state and the inputs, so both must outlive it. The
    // inputs have to be set before the first param call below, which reads through them.
    f.inputs = &inputs;
    f.workers = inputs.workers != nullptr ? inputs.workers : frameWorkers.get();
    const auto param = [&f] (const char* id) { return f.param (id); };
    const auto& parameters = *inputs.parameters;

    f.isExport = isExport;
    f.animTime = time;
    // A live frame prefers the playhead handed in with the inputs; reading the timeline again
    // could give a later moment than the one the automation was applied for.
    f.frameTime = isExport ? time : inputs.playhead.value_or (processor.timeline.playheadSeconds.load());
    // A positive offset makes lyrics and logos lag the frame: at 5.0 s an offset of 200 ms gives
    // 4.8 s, a negative one runs ahead, and a result before the start is held at 0.
    f.overlayTime = std::max (0.0, f.frameTime - (double) param ("av_sync_offset_ms") * 0.001);
    f.analysis = inputs.analysis;

    // The modulation values must be filled in before the hue, the camera and the post effects,
    // which all read them through m.
    evaluateModulationMatrix (parameters, *f.analysis, time, f.modulation);
    const auto* m = f.modulation;

    // The sum is not wrapped to 0..1 here; getPalette receives it as it is.
    f.hue = param ("color_pitch_to_hue") * f.analysis->spectralCentroid + param ("color_hue_shift")
          + modulationOf (m, ModulationTarget::HueShift);
    f.saturation = param ("color_saturation");
    f.brightness = param ("color_brightness");
    f.palette = getPalette ((int) param ("palette_index"), f.hue, f.saturation, f.brightness);
    f.background = f.palette.background.darker (param ("color_bg_darkness"));

    // The same builders as the OpenGL path, so both pictures follow the same values.
    f.camera = buildCameraState (parameters, m);
    f.postFx = buildPostFxSettings (parameters, m);

    f.rows = clampWallSize (param ("grid_rows"));
    f.cols = clampWallSize (param ("grid_cols"));
    f.gap = param ("grid_gap");
    f.independent = param ("grid_independent") > 0.5f;
    f.spread = (int) param ("grid_mode_spread");
    f.baseMode = clampVisualMode ((int) param ("visual_mode"));

    // At least one pixel each way, so that an empty component still gets a valid image. Code after
    // this reads the size from the frame, not from the arguments.
    f.width = std::max (1, width);
    f.height = std::max (1, height);

    auto& o = f.overlay;
    o.enabled = param ("overlay_enabled") > 0.5f;
    o.textScale = param ("overlay_text_scale");
    o.textBounce = param ("overlay_text_bounce");
    o.textPosY = param ("overlay_text_pos_y");
    o.textStyle = (int) param ("overlay_text_style");
    o.logoScale = param ("overlay_logo_scale");
    o.logoOpacity = param ("overlay_logo_opacity");
    o.logoFxMode = (int) param ("overlay_logo_fx_mode");
    o.logoFxAmount = param ("overlay_logo_fx_amount");
    o.logoPosX = param ("overlay_logo_pos_x");
    o.logoPosY = param ("overlay_logo_pos_y");
    o.logoRotation = param ("overlay_logo_rotation");
    o.showEmblem = param ("overlay_show_emblem") > 0.5f;
    // Text and its opacity are neutral here because they differ per lyric track; the layer pass
    // fills them in on a copy of these settings.
    o.lyricText = {};
    o.textOpacity = 1.0f;
    return f;
}

//==============================================================================
/** Counts a frame as in flight while it is drawn, so that the destructor can wait for a frame on
    another thread; the count drops, and waiters are told, under the lock. */
struct VisualizerCanvas::FrameInFlight
{
    explicit FrameInFlight (VisualizerCanvas& c) : canvas (c)
    {
        const std::lock_guard<std::mutex> lock (canvas.frameMutex);
        ++canvas.framesInFlight;
    }

    ~FrameInFlight()
    {
        // Notifying while the lock is held keeps a waiter from returning, and the canvas with its
        // condition variable from being destroyed, before notify_all has finished.
        const std::lock_guard<std::mutex> lock (canvas.frameMutex);
        --canvas.framesInFlight;
        canvas.frameFinished.notify_all();
    }

    VisualizerCanvas& canvas;
};

FrameInputs VisualizerCanvas::makeLiveInputs (const ParameterValues& liveValues) const
{
    // The inputs point at the caller's values and at the processor's analysis and presets without
    // copying them, so `liveValues` must stay alive as long as the inputs are used.
    FrameInputs inputs;
    inputs.parameters = &liveValues;
    inputs.analysis = &processor.analyzer.getFrame();
    inputs.presets = &processor.presetManager.presets;
    inputs.liveVisualFallback = processor.liveVisualFallback;
    inputs.hoverTile = hoverTile;
    return inputs;
}

void VisualizerCanvas::renderFrame (juce::Graphics& g, juce::Rectangle<float> bounds, double time, bool isExport)
{
    // With nothing underneath, every scene picture is drawn on the CPU and the playhead is read
    // fresh from the timeline.
    renderLiveFrame (g, bounds, time, isExport, nullptr);
}

// Applies the automation, composes into the live state, feeds the audio texture and the
// frame-share file, then puts the image and the HUD on g. The order matters: the inputs read the
// automated parameters, and the later steps use the FrameValues that composeFrame fills in.
void VisualizerCanvas::renderLiveFrame (juce::Graphics& g, juce::Rectangle<float> bounds, double time, bool isExport,
                                        const OpenGLFrame* underneath)
{
    // The private composeFrame does not count itself, so this one guard covers both compositions
    // below as well as the final drawing.
    const FrameInFlight inFlight (*this);
    auto& timeline = processor.timeline;

    // One playhead for the whole frame: the one the OpenGL pass under it used, when there is one.
    const double playhead = underneath != nullptr ? underneath->playhead : timeline.playheadSeconds.load();

    // Automation first: every parameter read below sees this frame's automated value.
    const double frameTime = isExport ? time : playhead;
    // This writes to the processor's parameters. Because it runs before composeFrame looks at
    // `blackout`, an automated blackout takes effect in the same frame.
    timeline.applyAutomationToParameters (processor.parameters, frameTime);

    const LiveParameterValues liveValues (processor.parameters);
    auto inputs = makeLiveInputs (liveValues);
    // Passed on so that buildFrameValues works at the very moment the automation was applied for,
    // even if playback moves the timeline's playhead meanwhile.
    inputs.playhead = playhead;
    if (underneath != nullptr && ! isExport)
        inputs.openGLPicture = underneath->picture;

    const auto width = juce::roundToInt (bounds.getWidth()), height = juce::roundToInt (bounds.getHeight());
    FrameValues frame;
    if (! composeFrame (liveState, inputs, width, height, time, isExport, frame))
    {
        // Blackout leaves the images, the trail and the frame-share file as they were.
        g.fillAll (juce::Colours::black);
        return;
    }

    updateAudioTexture (shaderSource.audioTexture, *frame.analysis);

    if (vjBridge.enabled)
    {
        // An empty area means no part was left to the pipeline, so the live image is already the
        // complete picture.
        if (frame.openGLArea.isEmpty())
        {
            vjBridge.writeFrame (liveState.frameImage);
        }
        else
        {
            // The live frame left the pipeline's picture out: the file gets the CPU frame, composed apart.
            if (shareState == nullptr)
                shareState = liveState.makeFreshCopy();

            // The same inputs without the pipeline's picture make the compositor draw every tile
            // itself. A second state is needed: composing into liveState again would advance its
            // trail and particles twice in one frame and overwrite the image about to be shown.
            auto cpuInputs = inputs;
            cpuInputs.openGLPicture.reset();
            FrameValues cpuFrame;
            if (composeFrame (*shareState, cpuInputs, width, height, time, isExport, cpuFrame))
                vjBridge.writeFrame (shareState->frameImage);
        }
    }

    // A frame on an opaque background is opaque all over: handed on as an RGB copy (a row pass on
    // the workers), the framework copies it onto the target row by row instead of blending each
    // pixel, with the same colours. Not a frame that leaves room for the OpenGL picture.
    const bool opaque = frame.background.isOpaque() && frame.openGLArea.isEmpty();
    // With a single worker the extra copy is skipped and the ARGB image is drawn as it is.
    const auto& shown = opaque && frameWorkers->getNumWorkers() > 1 ? opaqueCopy (liveState.frameImage)
                                                                    : liveState.frameImage;
    g.drawImageAt (shown, juce::roundToInt (bounds.getX()), juce::roundToInt (bounds.getY()));

    // The HUD goes onto g and not into the frame image, which keeps it out of the trail and the
    // frame-share file.
    if (showHud && ! isExport)
        drawHud (g, bounds, *frame.analysis, frame.palette, frame.baseMode, frame.rows, frame.cols);
}

const juce::Image& VisualizerCanvas::opaqueCopy (const juce::Image& frame)
{
    // The image is kept between frames and left uncleared when made, since the row pass below
    // overwrites every row.
    if (! shownFrame.isValid() || shownFrame.getWidth() != frame.getWidth() || shownFrame.getHeight() != frame.getHeight())
        shownFrame = juce::Image (juce::Image::RGB, frame.getWidth(), frame.getHeight(), false);

    const juce::Image::BitmapData from (frame, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to (shownFrame, juce::Image::BitmapData::writeOnly);
    frameWorkers->forEachRowBand (0, frame.getHeight(), [&] (int top, int bottom) { pixels::copyToRGB (from, to, top, bottom); });
    return shownFrame;
}

bool VisualizerCanvas::composeFrame (CanvasRenderState& state, const FrameInputs& inputs, int width, int height,
                                     double time, bool isExport)
{
    // For callers with a state of their own: the frame is counted as in flight here, and its
    // FrameValues are dropped at the end.
    const FrameInFlight inFlight (*this);
    FrameValues frame;
    return composeFrame (state, inputs, width, height, time, isExport, frame);
}

// Builds the frame's values, fills the background, lays the old trail and then the tracks in draw
// order, saves the new trail and runs the post effects. The caller must hold a FrameInFlight.
// After a false return `frame` is unset, with null pointers, and must not be read.
bool VisualizerCanvas::composeFrame (CanvasRenderState& state, const FrameInputs& inputs, int width, int height,
                                     double time, bool isExport, FrameValues& frame)
{
    const auto& timeline = processor.timeline;

    if (inputs.parameters->getPlain ("blackout") > 0.5f)
        return false;

    // Picture bands are handed out by position within the frame. Restarting the count gives the
    // first picture the same bands as last time, so a live frame sizes them by the cost measured
    // for that position.
    state.picturesThisFrame = 0;

    frame = buildFrameValues (state, inputs, time, isExport, width, height);
    const auto w = frame.width, h = frame.height;
    const juce::Rectangle<float> whole (0.0f, 0.0f, (float) w, (float) h);

    auto& frameImage = state.frameImage;
    if (! frameImage.isValid() || frameImage.getFormat() != juce::Image::ARGB
        || frameImage.getWidth() != w || frameImage.getHeight() != h)
        frameImage = juce::Image (juce::Image::ARGB, w, h, true);

    const auto activeScenes = timeline.getActiveSceneClips (
        inputs.sceneTime.value_or (inputs.playhead.value_or (timeline.playheadSeconds.load())));
    // This has to be known before findOpenGLPicture and the layer pass run, since
    // scenePicturesOfTrack reads it to decide whether a track hosts the live wall.
    frame.liveFallback = activeScenes.empty() && inputs.liveVisualFallback;

    // The pipeline's picture is left out only when this frame finds the very picture it drew.
    if (inputs.openGLPicture.has_value() && findOpenGLPicture (frame, activeScenes) == inputs.openGLPicture)
        frame.openGLPicture = &*inputs.openGLPicture;

    // One query serves all media tracks; drawMediaTrack picks out the clips of its own track.
    const auto activeMedia = timeline.getActiveMediaClips (frame.frameTime);

    {
        // The block ends this graphics object before the trail update and the post effects work on
        // the image's pixels.
        juce::Graphics fg (frameImage);
        // The row pass overwrites pixels without blending, which matches a normal fill only for an
        // opaque colour. A translucent background goes through the graphics object instead.
        if (frame.background.isOpaque() && frame.workers->getNumWorkers() > 1)
        {
            // An opaque fill (what fillAll leaves) as a row pass on the workers.
            const juce::Image::BitmapData pixels (frameImage, juce::Image::BitmapData::writeOnly);
            frame.workers->forEachRowBand (0, h, [&] (int top, int bottom) { pixels::fillOpaque (pixels, frame.background, top, bottom); });
        }
        else
        {
            fg.setColour (frame.background);
            fg.fillAll();
        }
        // At this point the trail is still the one kept by the state's previous frame, and it lies
        // under all layers.
        drawTrailImage (currentTrail (state), frameImage, whole, frame.postFx.feedbackTrail, *frame.workers);

        // Shared by all scene tracks: the first scene picture of the frame is drawn straight onto
        // it and later ones are composed apart. It also keeps the live wall from being drawn
        // twice.
        bool sceneDrawn = false;

        for (const int track : timeline.getVisualTrackDrawOrder())
        {
            const auto type = drawableTrackType (timeline, track);
            if (! type.has_value())
                continue;

            // Only media and scene tracks clear this, when they are too faint to see. Filters
            // routed to a lyric, logo, audio or FX track run even if the track drew nothing.
            bool filtersApply = true;

            switch (*type)
            {
                case TrackType::Media:
                    filtersApply = timeline.getMediaTrackOpacity (track, frame.frameTime) > invisible;
                    if (filtersApply)
                        drawMediaTrack (fg, track, activeMedia, frame);
                    break;

                case TrackType::Lyric:
                {
                    // Lyrics and logos are looked up at the shifted overlay time, while media and
                    // scene layers use the frame time.
                    const auto text = timeline.getTrackLyricTextAt (track, frame.overlayTime);
                    const auto alpha = timeline.getTrackOpacity (track, frame.overlayTime)
                                     * timeline.getLyricOpacityAt (frame.overlayTime);

                    if (text.isNotEmpty() && alpha > invisible && frame.overlay.enabled)
                    {
                        // A copy, so that this track's text and opacity do not carry over to the
                        // next lyric track.
                        auto settings = frame.overlay;
                        settings.lyricText = text;
                        settings.textOpacity = alpha;
                        state.overlays.drawText (fg, whole, settings, *frame.analysis, frame.palette);
                    }
                    break;
                }

                case TrackType::Logo:
                    if (timeline.isLogoTrackVisibleAt (track, frame.overlayTime))
                    {
                        const auto alpha = timeline.getTrackOpacity (track, frame.overlayTime)
                                         * timeline.getLogoOpacityAt (frame.overlayTime)
                                         * frame.overlay.logoOpacity;

                        if (alpha > invisible && frame.overlay.enabled)
                        {
                            auto settings = frame.overlay;
                            // The product already contains the logo opacity parameter, so it
                            // replaces the setting. Track 0.5, logo lane 0.8 and parameter 0.5
                            // give 0.2.
                            settings.logoOpacity = alpha;
                            state.overlays.drawLogo (fg, whole, settings, *frame.analysis, frame.palette, frame.animTime);
                        }
                    }
                    break;

                case TrackType::Scene:
                    // The same clamp and limit as in findOpenGLPicture; a change here must be made
                    // there too, or the picture ordinals no longer match.
                    filtersApply = juce::jlimit (0.0f, 1.0f, timeline.getTrackOpacity (track, frame.frameTime)) > invisible;
                    if (filtersApply)
                        drawSceneTrack (fg, track, activeScenes, sceneDrawn, frame);
                    break;

                case TrackType::Audio:
                case TrackType::FX:
                default:
                    break;
            }

            // The filters cover the whole frame as drawn so far, so they also change the layers
            // below this track, but not those above it.
            if (filtersApply)
                drawRoutedFilters (track, whole, frame);
        }

        // With no scene playing, the live picture goes over every layer drawn so far.
        if (! sceneDrawn && frame.liveFallback)
            drawScenePicture (fg, livePicture (frame), 1.0f, false, frame);

        // Route -1 belongs to no track: these filters run last, over all layers and the live wall.
        drawRoutedFilters (-1, whole, frame);
    }

    // The trail keeps the frame as it is before the post effects; it is only made while
    // something reads it: the echo, the mirror, or a snap filter that drew from it this frame.
    // A trail skipped for a frame is stale, and reads as no trail until it is made again.
    state.trailIsCurrent = frame.postFx.feedbackTrail > 0.02f || frame.postFx.mirrorMode > 0 || frame.trailRead;
    // The flag is set before this, so currentTrail gives the post effects this frame's trail,
    // whereas the echo drawn under the layers used the previous one. A feedback of 0.01 with no
    // mirror and no trail filter makes no trail.
    if (state.trailIsCurrent)
        updateTrailImage (state.trailImage, frameImage, *frame.workers);

    // The pipeline puts the post effects on its own picture: they are not drawn over it twice.
    const auto& fx = frame.postFx;
    // With none of these on, saving and restoring the pipeline's area would change nothing, so
    // both copies are skipped.
    const bool anyPostFx = fx.bloom > 0.0f || fx.glitch > 0.0f || fx.chromatic > 0.0f || fx.crt > 0.0f
                        || fx.kaleidoscope > 1 || fx.mirrorMode > 0 || fx.pixelate > 0.0f || fx.vignette > 0.0f;
    const auto openGLArea = anyPostFx ? frame.openGLArea : juce::Rectangle<int>();
    // The area is saved before the effects and put back after them. Whatever was drawn over the
    // pipeline's picture in that area, such as later layers and lyrics, therefore stays without
    // CPU post effects too.
    if (! openGLArea.isEmpty())
        copyArea (frameImage, openGLArea, state.openGLAreaCopy, { 0, 0 });

    drawSoftwarePostFx (currentTrail (state), frameImage, whole, frame.postFx, *frame.analysis, frame.palette,
                        frame.animTime, *frame.workers);

    if (! openGLArea.isEmpty())
        copyArea (state.openGLAreaCopy, openGLArea.withZeroOrigin(), frameImage, openGLArea.getPosition());

    return true;
}

//==============================================================================
std::optional<OpenGLScenePicture> VisualizerCanvas::findOpenGLPicture (const FrameValues& frame,
                                                                      const std::vector<SceneClip>& activeScenes) const
{
    // The scene pictures in the order the layer pass draws them, without drawing anything.
    const auto& timeline = processor.timeline;
    // Must count exactly as drawScenePicture counts f.scenePictures, because the drawing pass
    // recognises the pipeline's picture by this number alone.
    int ordinal = 0;
    bool sceneDrawn = false;

    for (const int track : timeline.getVisualTrackDrawOrder())
    {
        // A track without a drawable type compares unequal to Scene, so muted and invalid tracks
        // are passed over here as well.
        if (drawableTrackType (timeline, track) != TrackType::Scene
            || juce::jlimit (0.0f, 1.0f, timeline.getTrackOpacity (track, frame.frameTime)) <= invisible)
            continue;

        for (const auto& picture : scenePicturesOfTrack (track, activeScenes, sceneDrawn, frame))
        {
            // The number advances for pictures the pipeline cannot draw too. If the first is
            // refused and the second accepted, the result carries ordinal 1.
            if (auto found = openGLPictureOf (picture, ordinal++, frame))
                return found;
            sceneDrawn = true;
        }
    }

    // Reached with no scene picture counted, so the live wall has ordinal 0, as it does in the
    // layer pass.
    if (! sceneDrawn && frame.liveFallback)
        return openGLPictureOf (livePicture (frame), ordinal, frame);

    return std::nullopt;
}

//==============================================================================
const juce::Image& VisualizerCanvas::currentTrail (const CanvasRenderState& state)
{
    // Static because the function returns a reference, which must stay valid after the call.
    static const juce::Image none;
    return state.trailIsCurrent ? state.trailImage : none;
}

void VisualizerCanvas::drawSnapFilter (int filterType, float intensity, juce::Rectangle<float> area,
                                       const FrameValues& f) const
{
    // Noted on the frame so that composeFrame keeps a trail for the next one. A trail filter that
    // has just been switched on may find no trail in its first frame and gets one from the second.
    if (snapFilterReadsTrail (filterType) && intensity > 0.001f)
        f.trailRead = true;

    drawClipFx (currentTrail (*f.state), f.state->frameImage, area, filterType, intensity, *f.analysis, f.palette,
                f.animTime, *f.workers);
}

void VisualizerCanvas::drawRoutedFilters (int routeTarget, juce::Rectangle<float> area, const FrameValues& f) const
{
    for (const auto& filter : processor.timeline.getActiveFXFilters (routeTarget, f.frameTime))
        drawSnapFilter (filter.filterType, filter.intensity, area, f);
}

float VisualizerCanvas::getTrackAutomatedValue (int track, const juce::String& parameterId, float defaultValue,
                                                const FrameValues& f) const
{
    const auto* parameter = f.inputs->parameters->findParameter (parameterId);

    // The default is in the parameter's own units and is returned unconverted when the parameter
    // is unknown or the track has no lane for it.
    if (parameter == nullptr || ! processor.timeline.trackHasAutomation (track, parameterId))
        return defaultValue;

    // Lanes hold normalised values, and the parameter's current normalised value is passed as the
    // fallback. The result is held to 0..1 before conversion: on a linear range of 0..10, 0.25
    // becomes 2.5.
    const auto normalised = processor.timeline.getTrackAutomationValue (track, parameterId, f.frameTime,
                                                                        f.inputs->parameters->getNormalised (parameterId));
    return parameter->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised));
}

//==============================================================================
void VisualizerCanvas::drawMediaTrack (juce::Graphics& g, int track, const std::vector<MediaClip>& activeMedia,
                                       const FrameValues& f)
{
    auto& timeline = processor.timeline;
    const auto& a = *f.analysis;
    const auto t = f.animTime;
    const auto w = (float) f.width, h = (float) f.height;

    auto lane = [&] (const char* id, float defaultValue) { return getTrackAutomatedValue (track, id, defaultValue, f); };

    const auto trackOpacity = timeline.getMediaTrackOpacity (track, f.frameTime);
    // Punch and shake fall back to the frame's camera, modulation included. Most other lanes
    // default to a value that leaves the clip unchanged, so a media track does not follow the
    // global colour or zoom parameters by itself.
    const auto punch = lane ("cam_kick_zoom_punch", f.camera.kickZoomPunch);
    const auto shake = lane ("cam_shake", f.camera.shake);
    const auto drift = lane ("cam_auto_orbit", 0.0f);
    const auto zoomDistance = lane ("cam_distance", mediaZoomReference);
    const auto roll = lane ("cam_roll", 0.0f);
    const auto layerScale = lane ("overlay_logo_scale", 1.0f);
    const auto layerOpacity = lane ("overlay_logo_opacity", 1.0f);
    // The lane's centre is 0.5, so 0.7 moves the layer right by 0.2 of the frame width, on top of
    // the clip's own position.
    const auto offsetX = timeline.trackHasAutomation (track, "overlay_logo_pos_x") ? lane ("overlay_logo_pos_x", 0.5f) - 0.5f : 0.0f;
    const auto offsetY = timeline.trackHasAutomation (track, "overlay_logo_pos_y") ? lane ("overlay_logo_pos_y", 0.5f) - 0.5f : 0.0f;
    const auto rotation = lane ("overlay_logo_rotation", 0.0f);
    const auto fxAmount = lane ("overlay_logo_fx_amount", 0.0f);
    const auto speed = lane ("anim_speed", 1.0f);
    const auto brightness = lane ("color_brightness", 1.0f);
    const auto saturation = lane ("color_saturation", 1.0f);
    const auto hueShift = lane ("color_hue_shift", 0.0f);
    const auto pitchToHue = lane ("color_pitch_to_hue", 0.0f);
    // The effect mode is shared by the whole frame, but its amount comes from the track's lane
    // with default 0, so a track without that lane shows none of these effects.
    const auto fxMode = f.overlay.logoFxMode;

    // A full beat pulse with bass 0.5, sub 0.2 and rms 0.3 gives 0.55 + 0.2 + 0.05 + 0.06 = 0.86.
    const auto energy = a.beatPulse * 0.55f + a.bass * 0.4f + a.sub * 0.25f + a.rms * 0.2f;
    const bool hasPunchLane = timeline.trackHasAutomation (track, "cam_kick_zoom_punch");

    float kick;
    if (energy >= 0.02f)
    {
        kick = energy + (hasPunchLane ? 0.18f : 0.0f);
    }
    else
    {
        const auto idle = 0.5f + 0.5f * (float) std::sin (7.85 * t); // a gentle pulse in silence
        // The pulse peaks at 0.28, or 0.53 with a punch lane, about 1.25 times a second. It
        // reaches the size only multiplied by the punch, so a punch of 0 keeps the layer still.
        kick = idle * idle * 0.28f + (hasPunchLane ? 0.25f : 0.0f);
    }

    const auto bounce = fxMode == OverlayRenderer::PulseKickZoom ? (a.bass * 0.35f + a.beatPulse * 0.55f) * fxAmount : 0.0f;
    // A distance of 2.1 gives zoom 2. Distances below 1 count as 1 and then meet the upper limit
    // of 4; a distance of 30 would give 0.14 and is raised to 0.25.
    const auto zoom = juce::jlimit (0.25f, 4.0f, mediaZoomReference / std::max (zoomDistance, 1.0f));
    const auto spin = fxMode == OverlayRenderer::BeatGlitchRgbSplit ? (float) (t * 90.0) * fxAmount : 0.0f;
    // Kick 0.86 with punch 0.5, no bounce and neutral zoom and scale gives 1.43. The clip's own
    // scale and the size limits come later, per clip.
    const auto scaleFactor = (kick * punch + 1.0f + bounce) * zoom * layerScale;

    // A fraction of the frame size. The constant 0.015 keeps the shake moving in silence: at shake
    // 1 and a width of 1920 that is up to about 29 pixels.
    const auto shakeAmount = (a.beatPulse * 0.03f + a.bass * 0.04f + 0.015f) * shake;
    const auto shakeX = (float) std::sin (43.0 * t) * shakeAmount;
    const auto shakeY = (float) std::cos (37.0 * t) * shakeAmount;

    const bool sway = fxMode == OverlayRenderer::PendulumFloatSway;
    // The vertical motion runs at twice the horizontal rate, so the layer swings back and forth
    // along one arc, lowest in the middle and highest at both ends.
    const auto driftX = (float) std::sin (2.2 * t) * (drift * 0.06f + (sway ? fxAmount * 0.04f : 0.0f));
    const auto driftY = (float) std::cos (4.4 * t) * (drift * 0.03f + (sway ? fxAmount * 0.025f : 0.0f));
    const auto angle = rotation + roll + spin;

    for (const auto& clip : activeMedia)
    {
        if (clip.track != track)
            continue;

        const auto alpha = juce::jlimit (0.0f, 1.0f, trackOpacity * clip.opacity * layerOpacity);
        if (alpha <= invisible)
            continue;

        // The speed is changed on a copy, which leaves the shared list of active clips as it was.
        // A lane speed of 2 on a clip at 3 is held to 4.
        auto timed = clip;
        timed.playbackSpeed = juce::jlimit (0.1f, 4.0f, speed * clip.playbackSpeed);
        const auto picture = timeline.getMediaFrame (timed, f.frameTime, f.width, f.height, f.isExport);
        // A clip without a picture is skipped together with its colour washes and lane filters.
        if (! picture.isValid())
            continue;

        const auto lw = w * juce::jlimit (minLayerSize, maxLayerSize, scaleFactor * clip.scaleX);
        const auto lh = h * juce::jlimit (minLayerSize, maxLayerSize, scaleFactor * clip.scaleY);
        const auto posX = juce::jlimit (minLayerPosition, maxLayerPosition, clip.posX);
        const auto posY = juce::jlimit (minLayerPosition, maxLayerPosition, clip.posY);
        // Lane offset, shake and drift are added after the clip position was limited, so the
        // motion can carry the centre past those limits.
        const juce::Point<float> centre ((offsetX + posX + shakeX + driftX) * w,
                                         (offsetY + posY + shakeY + driftY) * h);
        const auto rect = juce::Rectangle<float> (lw, lh).withCentre (centre);

        if (fxMode == OverlayRenderer::RadialBeatEchoStamp && fxAmount > 0.02f)
        {
            // Echoes are drawn from the largest and faintest inwards, under the picture and
            // without its rotation. With bass 0.5 and amount 1 the sizes are 1.69, 1.46 and 1.23,
            // at opacities 0.06, 0.09 and 0.18 times alpha.
            for (int n = 3; n >= 1; --n)
            {
                const auto k = (a.bass * 0.18f + 0.14f) * (float) n * fxAmount + 1.0f;
                g.setOpacity (0.18f / (float) n * alpha * fxAmount);
                g.drawImage (picture, juce::Rectangle<float> (lw * k, lh * k).withCentre (centre),
                             juce::RectanglePlacement::stretchToFit);
            }
        }

        {
            // Restoring the state removes the rotation, which would otherwise carry over to the
            // washes and to the next clip.
            juce::Graphics::ScopedSaveState state (g);
            if (std::abs (angle) > 0.1f)
                g.addTransform (juce::AffineTransform::rotation (juce::degreesToRadians (angle), centre.x, centre.y));
            g.setOpacity (alpha);
            g.drawImage (picture, rect, juce::RectanglePlacement::stretchToFit);
            g.setOpacity (1.0f);
        }

        // Grading washes over the unrotated rectangle.
        auto wash = [&g, rect] (juce::Colour colour, float washAlpha)
        {
            g.setColour (colour.withAlpha (washAlpha));
            g.fillRect (rect);
        };

        // Between 0.99 and 1.01 nothing is drawn. At full alpha, brightness 0.6 lays black at 0.4
        // and brightness 1.5 lays white at 0.275.
        if (brightness < 0.99f)
            wash (juce::Colours::black, juce::jlimit (0.0f, 0.9f, (1.0f - brightness) * alpha));
        if (brightness > 1.01f)
            wash (juce::Colours::white, juce::jlimit (0.0f, 0.7f, (brightness - 1.0f) * 0.55f * alpha));
        if (saturation < 0.98f)
            wash (juce::Colour (0xFF808080), juce::jlimit (0.0f, 0.65f, (1.0f - saturation) * 0.55f * alpha));

        // Whole turns are dropped, so 1.25 becomes 0.25. The wash gets stronger with the hue value
        // itself: 0.25 at full alpha gives an opacity of about 0.11.
        const auto tint = std::fmod (pitchToHue * a.spectralCentroid + hueShift, 1.0f);
        if (tint > 0.01f)
        {
            g.setColour (juce::Colour::fromHSV (tint, juce::jlimit (0.25f, 1.0f, saturation), 1.0f,
                                                juce::jlimit (0.0f, 0.42f, tint * 0.45f * alpha)));
            g.fillRect (rect);
        }

        // Lane filters work on the frame's pixels inside the unrotated rectangle, so they also
        // affect lower layers showing there. They run per clip, before the next clip of the track
        // is drawn.
        for (const auto& [laneId, filterType] : mediaLaneFilters)
            if (timeline.trackHasAutomation (track, laneId))
                drawSnapFilter ((int) filterType, lane (laneId, 0.0f), rect, f);
    }
}

//==============================================================================
std::vector<VisualizerCanvas::ScenePicture> VisualizerCanvas::scenePicturesOfTrack (int track,
                                                                                   const std::vector<SceneClip>& activeScenes,
                                                                                   bool sceneDrawn, const FrameValues& f) const
{
    const auto w = (float) f.width, h = (float) f.height;

    std::vector<SceneClip> clips;
    for (const auto& clip : activeScenes)
        if (clip.track == track)
            clips.push_back (clip);

    // A single scene on a timeline with a single visual track plays wherever it is filed.
    if (clips.empty() && activeScenes.size() == 1 && processor.timeline.countNonAudioTracks() == 1)
        clips.push_back (activeScenes.front());

    std::vector<ScenePicture> pictures;

    if (clips.empty())
    {
        // With no scene active anywhere, the first visible scene track hosts the live wall, which
        // puts it at that track's place in the layer order and under its opacity. Later scene
        // tracks see `sceneDrawn` and return nothing.
        if (f.liveFallback && ! sceneDrawn)
            pictures.push_back (livePicture (f));
        return pictures;
    }

    for (const auto& clip : clips)
    {
        ScenePicture picture;
        picture.area = getLayerScreenRect (clip.posX, clip.posY, clip.scaleX, clip.scaleY, { 0.0f, 0.0f, w, h });
        // The drawing keeps the exact area, while the clip is rounded because bands are cut in
        // whole pixels.
        picture.clip = picture.area.toNearestInt();
        const auto resolved = resolveSceneClipVisualMode (clip, *f.inputs->presets);
        // A negative result means the clip resolves to no mode of its own, and it then shows the
        // frame's base mode.
        picture.mode = resolved >= 0 ? resolved : f.baseMode;
        picture.rows = juce::jlimit (1, 6, clip.gridRows);
        picture.cols = juce::jlimit (1, 6, clip.gridCols);
        pictures.push_back (picture);
    }
    return pictures;
}

VisualizerCanvas::ScenePicture VisualizerCanvas::livePicture (const FrameValues& f)
{
    ScenePicture picture;
    picture.area = { (float) f.width, (float) f.height };
    picture.clip = { f.width, f.height };
    picture.mode = f.baseMode;
    picture.rows = f.rows;
    picture.cols = f.cols;
    // Tile overrides belong to the live wall alone; the pictures of scene clips leave this off.
    picture.useOverrides = true;
    return picture;
}

void VisualizerCanvas::drawSceneTrack (juce::Graphics& g, int track, const std::vector<SceneClip>& activeScenes,
                                       bool& sceneDrawn, const FrameValues& f)
{
    const auto opacity = juce::jlimit (0.0f, 1.0f, processor.timeline.getTrackOpacity (track, f.frameTime));

    // The list is complete before the loop starts, so setting `sceneDrawn` inside affects how the
    // track's second picture is laid on, not which pictures it has.
    for (const auto& picture : scenePicturesOfTrack (track, activeScenes, sceneDrawn, f))
    {
        drawScenePicture (g, picture, opacity, sceneDrawn, f);
        sceneDrawn = true;
    }
}

void VisualizerCanvas::drawScenePicture (juce::Graphics& g, const ScenePicture& picture, float opacity, bool sceneDrawn,
                                         const FrameValues& f)
{
    auto& frameImage = f.state->frameImage;
    // Counted for every scene picture, whoever draws it, to stay in step with the ordinals of
    // findOpenGLPicture.
    const auto ordinal = f.scenePictures++;
    const bool byOpenGL = f.openGLPicture != nullptr && f.openGLPicture->ordinal == ordinal;

    // The pipeline's picture lies under the frame: its tile is left for it, at the layer's opacity.
    juce::Rectangle<int> openGLArea;
    if (byOpenGL)
    {
        // Limited to the clip and the frame, so that no pixel outside this picture is opened up
        // and the later post-effect copies stay within the image.
        openGLArea = f.openGLPicture->area.getIntersection (picture.clip).getIntersection (frameImage.getBounds());
        leaveAreaForOpenGL (frameImage, openGLArea, opacity);
        f.openGLArea = openGLArea;
    }

    // Tile 0 is the one left out when the pipeline draws; drawModeGrid still draws the other tiles
    // of the wall.
    const auto openGLTile = byOpenGL ? 0 : -1;
    auto drawScene = [&] (juce::Graphics& pg, Scene3D& s)
    {
        drawModeGrid (pg, picture.area, picture.rows, picture.cols, picture.mode, picture.useOverrides, f, s, openGLTile);
    };

    if (! sceneDrawn)
    {
        // The first picture gets no background of its own: the frame's background and any layers
        // already drawn stay visible behind it.
        drawPicture (f, &g, frameImage, picture.clip, opacity, drawScene);
        return;
    }

    // Later layers are composed apart, so their opacity applies to the layer as a whole.
    auto& layerImage = f.state->layerImage;
    // A reused image is cleared because this picture may cover less than the last one did, and old
    // pixels outside it would be laid over the frame.
    if (! layerImage.isValid() || layerImage.getWidth() != f.width || layerImage.getHeight() != f.height)
        layerImage = juce::Image (juce::Image::ARGB, f.width, f.height, true);
    else
        layerImage.clear (layerImage.getBounds());

    // Drawn at full opacity here because layImage applies the layer's opacity afterwards. Applying
    // it in both places would turn 0.5 into 0.25.
    drawPicture (f, nullptr, layerImage, picture.clip, 1.0f, [&] (juce::Graphics& pg, Scene3D& s)
    {
        {
            juce::Graphics::ScopedSaveState saved (pg);
            // Without this the background would cover the pipeline's picture underneath. The
            // exclusion ends with the saved state, so the drawing of the tiles is not clipped by
            // it.
            if (byOpenGL)
                pg.excludeClipRegion (openGLArea);
            // Later pictures bring their own background and so hide the lower layers within their
            // area, as far as the background is opaque.
            pg.setColour (f.background);
            pg.fillRect (picture.area);
        }
        drawScene (pg, s);
    });

    // The whole image is laid on; outside the picture it is transparent and leaves the frame
    // unchanged.
    layImage (f, g, frameImage, layerImage, opacity);
}

} // namespace kst
