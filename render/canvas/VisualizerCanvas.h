#pragma once

#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include "engine/analysis/AudioAnalysisFrame.h"
#include "engine/parameters/ColourPalette.h"
#include "engine/processor/KestruneProcessor.h"
#include "engine/parameters/ModulationTypes.h"
#include "render/scene3d/CameraState.h"
#include "render/gl/GLMultiPassPipeline.h"
#include "render/canvas/CanvasRenderState.h"
#include "render/canvas/LayerSelection.h"
#include "render/modes/ModeCatalogue.h"
#include "render/modes/ModeRenderers.h"
#include "render/overlays/OverlayRenderer.h"
#include "render/overlays/OverlaySettings.h"
#include "render/parallel/FrameWorkers.h"
#include "render/effects/PostFxSettings.h"
#include "render/scene3d/Scene3D.h"
#include "render/gl/ShaderSourceHolder.h"
#include "render/share/VjOutputBridge.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

namespace kst
{

/** The component that shows the picture of one processor: the editor's main canvas, or the
    stage window's second canvas on the same processor.

    It repaints from a 60 Hz timer, draws every repaint through the frame compositor
    (renderFrame, which the video exporter also calls), takes visual modes dragged from the
    effects pool and files dragged from the desktop, offers a right-click menu for the grid-wall
    tiles, the frame-share output and the active layer's transform, and lets the user move and
    resize layers with the mouse. It owns the renderer's per-canvas objects: the live view's
    render state (the software 3D scene, the overlay renderer, the trail and the compositor's
    images), the shader holder and OpenGL pipeline and the frame-share writer.

    The compositor draws from a render state and a set of frame inputs (parameters, analysis
    frame): the live view passes its own state and the processor's live values, an export
    passes a state and a parameter snapshot of its own (composeFrame), so an export never
    depends on what the live view drew, and the live view never sees the export's frames.

    The 80 visual modes are drawn by the 2D renderer families of its base ModeRenderers and by
    the canvas's 3D scene through dispatchMode. The families draw only from their arguments, so
    they run into any image with no window, no display and no processor.

    A frame is drawn on the canvas's frame workers (the program's shared pool): the pictures of
    modes as horizontal bands, the effects' pixel passes by rows; with one worker everything runs
    on the drawing thread as a single pass.

    Source files by concern: VisualizerCanvas.cpp (component, timer, assets),
    VisualizerCanvas_Compositor.cpp and VisualizerCanvas_Grid.cpp (the frame),
    VisualizerCanvas_Bands.cpp (pictures in bands on the workers),
    VisualizerCanvas_Drops.cpp (drag and drop), VisualizerCanvas_Menu.cpp (right-click menu),
    VisualizerCanvas_Layers.cpp (layer selection and transform), VisualizerCanvas_OpenGL.cpp (the
    OpenGL context, and which picture of a frame the pipeline draws).

    Threads: everything runs on the message thread (construction, timer, mouse, drops, menu,
    asset synchronisation, paint and renderFrame), except the OpenGL callbacks and paint while
    OpenGL is on, which run on the GL render thread (the framework then holds its message-manager
    lock around renderOpenGL and the painting that follows it in the same frame); `shaderDirty`
    and the OpenGL status are the only values handed over without that lock.
    composeFrame with a state of the caller's own runs on any thread (an export's render
    thread) beside the live view: it touches no canvas member but the workers (which run one
    batch at a time) and the count of frames in flight (which the destructor waits on), reads
    the timeline and the tile
    overrides through their locks and everything else from its arguments. The renderer families
    keep no state, so concurrent calls on different images are safe. One render state is never
    drawn by two threads at once.
*/
class VisualizerCanvas : public juce::Component,
                         public juce::OpenGLRenderer,
                         public juce::FileDragAndDropTarget,
                         public juce::DragAndDropTarget,
                         public juce::Timer,
                         public ModeRenderers
{
public:
    /** Builds the members, makes the component opaque, synchronises the assets and starts the
        60 Hz timer. */
    explicit VisualizerCanvas (KestruneProcessor& processorToDraw);
    ~VisualizerCanvas() override;

    //==============================================================================
    // Component
    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // FileDragAndDropTarget
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // DragAndDropTarget
    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragMove (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    // Timer
    void timerCallback() override;

    //==============================================================================
    /** Draws one complete frame into g at bounds. time is the animation time in seconds (the
        canvas passes animationTime, the exporter the frame's timeline time); isExport is set
        only by the exporter: the frame time is then `time` instead of the playhead, video
        pictures are decoded exactly and no HUD is drawn. Applies the timeline's automation to
        the parameters as a side effect. */
    void renderFrame (juce::Graphics& g, juce::Rectangle<float> bounds, double time, bool isExport);

    /** Composes one frame of width x height (each at least 1) into state.frameImage from the
        given inputs, advancing the state (its trail and particles), and nothing else: no
        automation is applied (the caller has put it into the inputs' parameters), no HUD, no
        frame-share. The frame image is reused when it is an ARGB image of that size, so a
        caller may hand in the very image it writes out next. False, with nothing drawn, while
        `blackout` is on: the caller shows black. Any thread, one call per state at a time. */
    bool composeFrame (CanvasRenderState& state, const FrameInputs& inputs, int width, int height,
                       double time, bool isExport);

    /** Takes over the processor's title text, logo and model paths when they changed since
        this canvas last looked. Called by the constructor, every timer tick and the editor. */
    void syncAssets();

    /** One timer tick at `nowSeconds` (high-resolution clock, seconds): the FPS average, the
        assets, and unless freeze_visuals is on the analysis (not on a stage canvas) and the
        animation clock, advanced by anim_speed x the elapsed time clamped to 1..100 ms; then a
        repaint. timerCallback calls it with the current time. */
    void runTimerStep (double nowSeconds);

    /** The grid-wall tile under a point of the canvas, counted row by row. */
    int getTileIndexAt (int x, int y) const;

    /** "KST_MODE:" followed by a number: the mode, clamped to 0..79 (a number that does not
        parse counts as 0); nothing for any other text. */
    static std::optional<int> parseModeDragPayload (const juce::String& description);

    /** A mode dropped at a point of the canvas: on a 1 x 1 wall it becomes the visual mode and
        the active scene clip's mode (or a new 4 s scene clip at the playhead), otherwise the
        override of the tile under the point. */
    void dropModeAt (int mode, juce::Point<int> position);

    //==============================================================================
    /** What the right-click menu acts on, captured when it opens. */
    struct CanvasMenuContext
    {
        int tile = 0;
        TileOverride tileOverride;
        LayerSelection layer;
    };

    CanvasMenuContext makeCanvasMenuContext (juce::Point<int> position);
    juce::PopupMenu buildCanvasMenu (const CanvasMenuContext&);
    /** The menu's result: 0 (dismissed) only repaints. */
    void handleCanvasMenuResult (int id, const CanvasMenuContext&);

    //==============================================================================
    // Layer selection and transform; the mouse handlers are thin wrappers around these steps.
    LayerSelection getActiveLayerSelection (juce::Rectangle<float> view) const;
    LayerSelection makeMediaClipSelection (int clip, juce::Rectangle<float> view) const;
    LayerSelection makeSceneClipSelection (int clip, juce::Rectangle<float> view) const;
    LayerSelection hitTestLayer (juce::Point<float>, juce::Rectangle<float> view) const;
    void applyLayerTransform (const LayerSelection&, float centreX, float centreY, float width,
                              float height, bool commit);

    /** The press of a layer drag; false (nothing changed) when no layer is under the point. */
    bool beginLayerDrag (juce::Point<float> mouse, bool altHeld);
    /** A drag step to `mouse`; nothing unless a layer drag runs. */
    void continueLayerDrag (juce::Point<float> mouse, bool altHeld, bool shiftHeld);
    /** The release: the dragged layer is written once more with commit, as one undo step. */
    void endLayerDrag();
    /** A double-click: the layer under the point back to centre (0.5, 0.5), size 1 x 1. */
    bool resetLayerAt (juce::Point<float> mouse);
    /** The handle of the active layer under the point; stores it as hoveredHandle. */
    LayerHandle updateHoveredHandle (juce::Point<float> mouse);

    void drawLayerTransformOverlay (juce::Graphics&, juce::Rectangle<float> view);

    /** Switches the OpenGL pipeline on (attaching the OpenGL context) or off (detaching it).
        While it runs, the scene picture of a mode it draws (categories 7 and 9) comes from the
        pipeline: the CPU frame leaves that picture's area transparent and everything drawn over
        the scene (later layers, overlays, snap filters, the HUD and the layer overlay) is drawn
        over the pipeline's picture. A display without OpenGL, a context that never starts or a
        driver without OpenGL 3.2 leave the canvas on its CPU frame (getOpenGLStatus tells). */
    void setOpenGLEnabled (bool shouldBeEnabled);

    /** Lets go of the processor before it is destroyed (its editor's host freed it first): the
        timer stops, the GL render thread stops, frames being composed finish, and from then on
        the canvas paints black and no menu answer reaches the processor. */
    void detachFromProcessor();

    enum class OpenGLStatus
    {
        off,          // switched off
        starting,     // switched on, the context not created yet
        running,      // the pipeline runs on the GL render thread
        unavailable   // switched on, but OpenGL cannot run here: the canvas shows its CPU frame
    };
    OpenGLStatus getOpenGLStatus() const noexcept { return openGLStatus.load(); }

    /** How long a context may take to start once the canvas is showing before the canvas gives
        up on it and paints its CPU frame itself. */
    static constexpr double openGLStartLimitSeconds = 10.0;

    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;

    /** Draws one of the 80 modes into one tile with this canvas's own 3D scene (whose model slot
        decides the category 9 rules).
    */
    void drawMode (juce::Graphics& g, juce::Rectangle<float> bounds, int mode, const AudioAnalysisFrame& analysis,
                   const CameraState& camera, const ColourPalette& palette, double time)
    {
        dispatchMode (liveState.scene, liveState.scene.hasModel(), g, bounds, mode, analysis, camera, palette, time);
    }

    //==============================================================================
    // Members, in order (read and written directly where their comments say).
    KestruneProcessor& processor;
    juce::OpenGLContext glContext;  // attached only while OpenGL is on
    bool openGLEnabled = false;

    bool showHud = true;           // the HUD line of the live view; the hub and a stage canvas clear it
    bool isStageOutput = false;    // set by the stage window: no analysis run, no layer overlay
    int hoverTile = -1;            // grid-wall tile under a mode drag
    std::atomic<bool> shaderDirty { false }; // the scene shader must be recompiled on the GL render thread

    bool mouseOver = false;
    bool isDraggingLayer = false;
    bool altAtDragStart = false;
    bool fineTune = false;
    LayerHandle dragHandle = LayerHandle::None;
    LayerHandle hoveredHandle = LayerHandle::None;
    LayerSelection dragLayer;
    juce::Point<float> dragStartMouse;
    juce::Point<float> dragStartCentre { 0.5f, 0.5f };
    juce::Point<float> dragStartSize { 1.0f, 1.0f };
    juce::Rectangle<float> dragStartRect;

    ShaderSourceHolder shaderSource;
    GLMultiPassPipeline glPipeline;

    /** What the live view's frames draw with and carry over: the 3D scene, the overlays, the
        trail and the compositor's images. */
    CanvasRenderState liveState;
    /** The live view's software 3D scene (categories 4..7 and 9 draw through it) and overlay
        renderer, under the names the editor and the choosers write them by. */
    Scene3D& scene { liveState.scene };
    OverlayRenderer& overlays { liveState.overlays };
    VjOutputBridge vjBridge;       // the frame-share writer; the menu and the hub set `enabled`

    juce::String lastSyncedTitle;
    juce::String lastSyncedLogo;
    juce::String lastSyncedModel;
    juce::String lastSyncedShader;

    double animationTime = 0.0;    // seconds; copied into a new stage canvas
    double lastTickSeconds = 0.0;
    float fpsAverage = 60.0f;

    static constexpr int timerHz = 60;
    static constexpr float hudTop = 12.0f, hudHeight = 24.0f;   // the HUD line's box, from the view's top

    /** The workers this canvas draws its frames with (live and exported): the program's shared
        pool unless a test or a benchmark hands it another. Message thread, between frames. */
    void setFrameWorkers (std::shared_ptr<FrameWorkers> workers) { frameWorkers = std::move (workers); }
    FrameWorkers& getFrameWorkers() const noexcept { return *frameWorkers; }

    /** True while a frame is being composed on any thread. */
    bool isDrawingFrame() const;

private:
    /** A picture of modes that a scene layer draws: the live wall a scene track hosts (or that
        goes over every layer when no scene plays), or one scene clip. */
    struct ScenePicture
    {
        juce::Rectangle<float> area;
        juce::Rectangle<int> clip;   // what the picture may draw into
        int mode = 0, rows = 1, cols = 1;
        bool useOverrides = false;   // the live wall, with its tile overrides
    };

    /** What renderOpenGL drew for the paint that follows it in the same GL frame. */
    struct OpenGLFrame
    {
        double playhead = 0.0;                          // the frame's playhead
        std::optional<OpenGLScenePicture> picture;      // the pipeline's picture, when it drew one
    };

    /** The values of one frame, rebuilt for every frame. */
    struct FrameValues
    {
        CanvasRenderState* state = nullptr;  // what this frame draws with and advances
        const FrameInputs* inputs = nullptr;
        FrameWorkers* workers = nullptr;     // the inputs' workers, else the canvas's
        const AudioAnalysisFrame* analysis = nullptr;
        float modulation[numModulationTargets] {};
        float hue = 0.0f, saturation = 1.0f, brightness = 1.0f;
        ColourPalette palette;
        juce::Colour background;
        CameraState camera;
        PostFxSettings postFx;
        OverlaySettings overlay;
        int rows = 1, cols = 1;
        float gap = 0.0f;
        bool independent = false;
        int spread = 0;
        int baseMode = 0;
        int width = 1, height = 1;
        double frameTime = 0.0, overlayTime = 0.0, animTime = 0.0;
        bool isExport = false;
        bool liveFallback = false;
        mutable bool trailRead = false; // a snap filter of this frame read the trail

        const OpenGLScenePicture* openGLPicture = nullptr; // the picture the pipeline drew under this frame
        mutable int scenePictures = 0;                      // scene pictures drawn so far
        mutable juce::Rectangle<int> openGLArea;            // the part of the frame left for the pipeline

        float param (const char* id) const { return inputs->parameters->getPlain (id); }
    };

    FrameValues buildFrameValues (CanvasRenderState&, const FrameInputs&, double time, bool isExport,
                                  int width, int height) const;
    /** The live view's inputs: the processor's analysis frame, presets and fallback, the hover tile. */
    FrameInputs makeLiveInputs (const ParameterValues& liveValues) const;
    /** renderFrame, over the OpenGL pipeline's picture when `underneath` is given. */
    void renderLiveFrame (juce::Graphics& g, juce::Rectangle<float> bounds, double time, bool isExport,
                          const OpenGLFrame* underneath);
    bool composeFrame (CanvasRenderState&, const FrameInputs&, int width, int height, double time,
                       bool isExport, FrameValues& frame);
    /** A live-view read of a parameter (UI, timer, menus). */
    float param (const char* id) const;

    void drawMediaTrack (juce::Graphics&, int track, const std::vector<MediaClip>& activeMedia, const FrameValues&);
    void drawSceneTrack (juce::Graphics&, int track, const std::vector<SceneClip>& activeScenes,
                         bool& sceneDrawn, const FrameValues&);
    /** The pictures a scene track draws in this frame; the live wall when it hosts the live
        picture (no scene plays, the fallback is on and no scene picture came before). */
    std::vector<ScenePicture> scenePicturesOfTrack (int track, const std::vector<SceneClip>& activeScenes,
                                                    bool sceneDrawn, const FrameValues&) const;
    /** The live wall over the whole frame. */
    static ScenePicture livePicture (const FrameValues&);
    /** Draws one scene picture: straight onto the frame while no scene picture came before, else
        composed apart and laid on at its opacity; the one the pipeline drew leaves its tile for it. */
    void drawScenePicture (juce::Graphics&, const ScenePicture&, float opacity, bool sceneDrawn, const FrameValues&);

    /** The frame's scene picture for the OpenGL pipeline (VisualizerCanvas_OpenGL.cpp). */
    std::optional<OpenGLScenePicture> findOpenGLPicture (const FrameValues&, const std::vector<SceneClip>& activeScenes) const;
    std::optional<OpenGLScenePicture> openGLPictureOf (const ScenePicture&, int ordinal, const FrameValues&) const;
    /** Leaves `area` of the frame to the pipeline's picture at an opacity: what is there is kept
        at 1 - opacity (premultiplied), so the picture under it shows through at that opacity. */
    static void leaveAreaForOpenGL (juce::Image& frame, juce::Rectangle<int> area, float opacity);
    /** The timer's watch over a starting or refused context. */
    void checkOpenGLStart (double nowSeconds);
    void drawRoutedFilters (int routeTarget, juce::Rectangle<float> area, const FrameValues&) const;
    void drawSnapFilter (int filterType, float intensity, juce::Rectangle<float> area, const FrameValues&) const;
    /** The state's trail when the last frame made it, else no trail. */
    static const juce::Image& currentTrail (const CanvasRenderState&);
    /** The override of a wall tile in this frame: the frame's copy when it has one, else the
        processor's own. */
    TileOverride frameTileOverride (int tile, const FrameValues&) const;
    /** openGLTile: the tile whose mode the OpenGL pipeline draws (not drawn here), or -1. */
    void drawModeGrid (juce::Graphics&, juce::Rectangle<float> area, int rows, int cols, int baseMode,
                       bool useOverrides, const FrameValues&, Scene3D& sceneToDraw, int openGLTile = -1);

    /** Draws a picture of modes into the target within clip, at an opacity: through g (or a new
        graphics on the target when g is null) with the state's scene on one worker, as bands of
        the target with a copy of the scene each on several (VisualizerCanvas_Bands.cpp). */
    using PictureDrawing = std::function<void (juce::Graphics&, Scene3D&)>;
    void drawPicture (const FrameValues&, juce::Graphics* g, juce::Image& target, juce::Rectangle<int> clip,
                      float opacity, const PictureDrawing&);
    /** Lays a whole image over the target at an opacity: through g, or in bands. */
    void layImage (const FrameValues&, juce::Graphics& g, juce::Image& target, const juce::Image& image, float opacity);
    float getTrackAutomatedValue (int track, const juce::String& parameterId, float defaultValue, const FrameValues&) const;
    void drawHud (juce::Graphics&, juce::Rectangle<float> bounds, const AudioAnalysisFrame&, const ColourPalette&,
                  int mode, int rows, int cols);

    void showCanvasRightClickMenu (const juce::MouseEvent&);
    void drawLayerHandle (juce::Graphics&, juce::Point<float>, LayerHandle, juce::Colour accent);
    LayerSelection makeOverlaySelection (LayerKind kind, int track, juce::Rectangle<float> view) const;
    LayerSelection refreshDragLayer (juce::Rectangle<float> view) const;

    std::shared_ptr<FrameWorkers> frameWorkers = FrameWorkers::getShared();

    // OpenGL: the status, when the canvas began to wait for its context, and what the last
    // renderOpenGL drew (GL render thread only while the context is attached).
    std::atomic<OpenGLStatus> openGLStatus { OpenGLStatus::off };
    std::optional<double> openGLWaitingSince;
    std::optional<OpenGLFrame> openGLFrame;

    /** The frame-share file's frames while OpenGL shows a picture the live frame leaves out:
        composed apart, as the CPU draws them (made on first use, dropped when an asset changes). */
    std::unique_ptr<CanvasRenderState> shareState;

    // Frames being composed now (on the painting thread, an export's thread): the destructor
    // waits until there are none.
    /** The live frame as an RGB copy for the target (see renderFrame). Painting thread. */
    const juce::Image& opaqueCopy (const juce::Image& frame);
    juce::Image shownFrame;

    struct FrameInFlight;
    mutable std::mutex frameMutex;
    std::condition_variable frameFinished;
    int framesInFlight = 0;
    void waitForFramesInFlight();

    bool detachedFromProcessor = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VisualizerCanvas)
};

} // namespace kst
