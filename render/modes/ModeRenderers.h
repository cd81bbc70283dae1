#pragma once

#include <juce_graphics/juce_graphics.h>

#include "engine/analysis/AudioAnalysisFrame.h"
#include "engine/parameters/ColourPalette.h"
#include "render/modes/ModeCatalogue.h"

namespace kst
{

/** The 2D renderer families of the 80 visual modes and the mode dispatcher.

    The families draw only from their arguments, so they run into any image with no window, no
    display and no processor; the canvas derives from this struct, so they are also reached as
    VisualizerCanvas::drawSpectrumAnalyzers and so on. The 3D categories go to whatever scene
    the dispatcher is given (the canvas passes its own Scene3D).

    Threads: none of their own; they keep no state, so concurrent calls on different images are
    safe.
*/
struct ModeRenderers
{
    /** Category 0, looks 0..7. */
    static void drawSpectrumAnalyzers (juce::Graphics&, juce::Rectangle<float> bounds, int look,
                                       const AudioAnalysisFrame&, const ColourPalette&,
                                       float lineThickness, float fillOpacity);

    /** Category 1, looks 0..7. */
    static void drawOscilloscopes (juce::Graphics&, juce::Rectangle<float> bounds, int look,
                                   const AudioAnalysisFrame&, const ColourPalette&,
                                   float lineThickness, double time);

    /** Category 2, looks 0..7 (looks 0, 4 and 6 are the same goniometer). */
    static void drawStereoMeters (juce::Graphics&, juce::Rectangle<float> bounds, int look,
                                  const AudioAnalysisFrame&, const ColourPalette&, float lineThickness);

    /** Category 3, looks 0..7 (looks 0 and 5 are the same flower). */
    static void drawSacredGeometry (juce::Graphics&, juce::Rectangle<float> bounds, int look,
                                    const AudioAnalysisFrame&, const ColourPalette&,
                                    float lineThickness, double time);

    /** Category 8, looks 0..7 (looks 1, 4 and 6 are the same cell grid). */
    static void drawPlasmaGrids (juce::Graphics&, juce::Rectangle<float> bounds, int look,
                                 const AudioAnalysisFrame&, const ColourPalette&, double time);

    /** The mode dispatcher: draws one mode into one tile rectangle. Nothing is clipped here;
        the caller sets any clip.

        A negative mode draws mode 0; a mode above 79 draws mode 79. Categories 0..3 and 8 go to
        the 2D families above with the camera's line thickness and fill opacity; categories 4..7
        and 9 go to the 3D scene:
          - 4: scene.drawMesh (mesh type = look, useModel false);
          - 5, 6, 7: scene.drawWaterfallTerrain / drawParticles / drawRaymarchedTunnels (look);
          - 9, when the look is 2 or 3 or the scene holds a loaded model: scene.drawMesh
            (mesh type = look, useModel true) with a camera copy in which look 2 sets the fill
            opacity to 0.8 and look 3 sets it to 0 and switches the wireframe on;
          - 9 otherwise: looks 0, 1, 4, 6 draw the tunnel of the same look; look 5 tunnel look 0
            then mesh 0 (the sphere); look 7 spectrum look 2, then particles look 0, then mesh 2
            (the icosahedron), those meshes with useModel false.

        A canvas's own drawMode(g, bounds, mode, analysis, camera, palette, time) is this call
        with its Scene3D member and that scene's "model slot is not empty" test. Scene is any type
        with the four 3D draw operations, Camera any type with lineThickness, fillOpacity and
        wireframe; tests pass a recording stand-in.
    */
    template <typename Scene, typename Camera>
    static void dispatchMode (Scene& scene, bool sceneHasModel, juce::Graphics& g,
                              juce::Rectangle<float> bounds, int mode, const AudioAnalysisFrame& analysis,
                              const Camera& camera, const ColourPalette& palette, double time);

private:
    template <typename Scene, typename Camera>
    static void dispatchCustomCategory (Scene&, bool sceneHasModel, juce::Graphics&, juce::Rectangle<float>,
                                        int look, const AudioAnalysisFrame&, const Camera&,
                                        const ColourPalette&, double time);
};

//==============================================================================================
template <typename Scene, typename Camera>
void ModeRenderers::dispatchMode (Scene& scene, bool sceneHasModel, juce::Graphics& g,
                                     juce::Rectangle<float> bounds, int mode, const AudioAnalysisFrame& analysis,
                                     const Camera& camera, const ColourPalette& palette, double time)
{
    const auto look = getVisualLook (mode); // clamps the mode

    switch (getVisualCategory (mode))
    {
        case VisualCategory::SpectrumAnalyzers:
            drawSpectrumAnalyzers (g, bounds, look, analysis, palette, camera.lineThickness, camera.fillOpacity);
            break;
        case VisualCategory::Oscilloscopes:
            drawOscilloscopes (g, bounds, look, analysis, palette, camera.lineThickness, time);
            break;
        case VisualCategory::StereoMeters:
            drawStereoMeters (g, bounds, look, analysis, palette, camera.lineThickness);
            break;
        case VisualCategory::SacredGeometry:
            drawSacredGeometry (g, bounds, look, analysis, palette, camera.lineThickness, time);
            break;
        case VisualCategory::PlasmaGrids:
            drawPlasmaGrids (g, bounds, look, analysis, palette, time);
            break;
        case VisualCategory::ReactiveMeshes:
            scene.drawMesh (g, bounds, look, analysis, camera, palette, time, false);
            break;
        case VisualCategory::WaterfallTerrain:
            scene.drawWaterfallTerrain (g, bounds, look, analysis, camera, palette, time);
            break;
        case VisualCategory::ParticleSwarms:
            scene.drawParticles (g, bounds, look, analysis, camera, palette, time);
            break;
        case VisualCategory::RaymarchedTunnels:
            scene.drawRaymarchedTunnels (g, bounds, look, analysis, camera, palette, time);
            break;
        case VisualCategory::CustomShaderAndModel:
            dispatchCustomCategory (scene, sceneHasModel, g, bounds, look, analysis, camera, palette, time);
            break;
    }
}

template <typename Scene, typename Camera>
void ModeRenderers::dispatchCustomCategory (Scene& scene, bool sceneHasModel, juce::Graphics& g,
                                               juce::Rectangle<float> bounds, int look,
                                               const AudioAnalysisFrame& analysis, const Camera& camera,
                                               const ColourPalette& palette, double time)
{
    // The two model looks: "Custom 3D .OBJ Deformer" fills, "Custom 3D .OBJ Wireframe" draws edges
    // only. Without a model the scene draws its built-in mesh of that type instead.
    if (look == 2 || look == 3 || sceneHasModel)
    {
        auto modelCamera = camera;
        if (look == 2)
        {
            modelCamera.fillOpacity = 0.8f;
        }
        else if (look == 3)
        {
            modelCamera.fillOpacity = 0.0f;
            modelCamera.wireframe = true;
        }
        scene.drawMesh (g, bounds, look, analysis, modelCamera, palette, time, true);
        return;
    }

    static constexpr int sphereMesh = 0;
    static constexpr int icosahedronMesh = 2;
    static constexpr int radialSunburstLook = 2;

    switch (look)
    {
        case 5: // "Hybrid 3D Mesh + Shader"
            scene.drawRaymarchedTunnels (g, bounds, 0, analysis, camera, palette, time);
            scene.drawMesh (g, bounds, sphereMesh, analysis, camera, palette, time, false);
            break;
        case 7: // "Studio Demo Showcase"
            drawSpectrumAnalyzers (g, bounds, radialSunburstLook, analysis, palette,
                                   camera.lineThickness, camera.fillOpacity);
            scene.drawParticles (g, bounds, 0, analysis, camera, palette, time);
            scene.drawMesh (g, bounds, icosahedronMesh, analysis, camera, palette, time, false);
            break;
        default: // 0, 1, 4, 6: the software form of the shader slots is the tunnel of that look
            scene.drawRaymarchedTunnels (g, bounds, look, analysis, camera, palette, time);
            break;
    }
}

} // namespace kst
