#pragma once

#include "engine/analysis/AudioAnalysisFrame.h"
#include "engine/parameters/ParameterValues.h"
#include "engine/parameters/PresetManager.h"
#include "engine/parameters/TileOverride.h"
#include "render/canvas/OpenGLScenePicture.h"
#include "render/overlays/OverlayRenderer.h"
#include "render/parallel/BandedDrawing.h"
#include "render/parallel/FrameWorkers.h"
#include "render/scene3d/Scene3D.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace kst
{

/** What one run of frames draws with and carries from one frame to the next: the software 3D
    scene (its model, and the particles that the swarm looks integrate frame by frame), the
    overlay renderer (title, logo, emblem), the motion-trail copy of the previous frame, and the
    images a frame is composed in.

    A canvas keeps one for its live view. An export owns another, made by makeFreshCopy at its
    start, so the export begins from nothing the live view drew, and live painting during the
    export never touches what the export carries over.

    Threads: one drawing thread at a time per state (the canvas's painting thread for its own,
    the export's render thread for an export's); makeFreshCopy runs on the message thread, where
    the live state's model, logo and title change.
*/
/** The band drawings of one picture of a frame (a scene layer, the live wall): the n-th picture
    of every frame keeps its own, so that its bands follow what that picture cost last time. */
struct PictureBands
{
    BandedDrawing onTarget, onLayer;
};

struct CanvasRenderState
{
    Scene3D scene;
    OverlayRenderer overlays;
    juce::Image trailImage;        // half-size copy of the previous frame
    bool trailIsCurrent = false;   // the trail was made by the last frame (else it reads as none)

    // Drawing on several workers: the band sizes of each picture of a frame, one copy of the scene
    // per band (kept in step with `scene`), and a picture composed apart for its opacity.
    std::vector<std::unique_ptr<PictureBands>> pictureBands;
    int picturesThisFrame = 0;
    std::vector<std::unique_ptr<Scene3D>> bandScenes;
    juce::Image pictureLayer;
    juce::Image frameImage;        // the frame being composed, reused while its size stays
    juce::Image layerImage;        // scratch for the second and later scene layers
    juce::Image openGLAreaCopy;    // the area left for the OpenGL picture, kept apart from the post effects

    /** A state as a freshly started program has it, with this state's assets: the same model,
        logo and title; the particles at their start, no trail and no images yet. */
    std::unique_ptr<CanvasRenderState> makeFreshCopy() const;
};

/** What the compositor reads for one frame besides the timeline (which it reads under the
    model's lock). */
struct FrameInputs
{
    const ParameterValues* parameters = nullptr;     // after this frame's automation
    const AudioAnalysisFrame* analysis = nullptr;
    const std::vector<VisualPreset>* presets = nullptr; // the factory presets scene clips name
    bool liveVisualFallback = true;                  // draw the live picture when no scene plays
    int hoverTile = -1;                              // tile outlined under a mode drag; -1 for none

    /** A copy of the tile overrides (an export's, taken at its start); when null the
        processor's own are read, under their lock. */
    const std::array<TileOverride, numTileOverrides>* tileOverrides = nullptr;

    /** The workers the frame is drawn with; when null, the canvas's own (the shared pool). The
        band count decides the last level of a pixel where bands meet, so an export draws with a
        pool of a fixed size and comes out the same on every machine. */
    FrameWorkers* workers = nullptr;

    /** Where the active scenes are looked up: at the playhead when not set (the live view,
        also with renderFrame's export flag), at this time when set (an export's own frames,
        which never follow the playhead). */
    std::optional<double> sceneTime;

    /** The playhead of a live frame, read once for all of the frame's lookups (the OpenGL pass
        and the CPU frame drawn over it use the same one); not set: read from the timeline. */
    std::optional<double> playhead;

    /** The scene picture that the OpenGL pipeline drew under this frame (only the live view with
        OpenGL on): the frame leaves its area transparent instead of drawing the CPU rendering of
        its mode, when the frame finds the same picture. */
    std::optional<OpenGLScenePicture> openGLPicture;
};

} // namespace kst
