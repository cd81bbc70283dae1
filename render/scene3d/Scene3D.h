#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <memory>

#include "engine/analysis/AudioAnalysisFrame.h"
#include "engine/parameters/ColourPalette.h"
#include "render/scene3d/CameraState.h"
#include "render/models/Mesh3D.h"

namespace kst
{

/** The software 3D scene: reactive meshes, waterfall terrains, particle swarms, tunnel looks and
    a loaded model, drawn by perspective projection onto a tile followed by 2D primitives (no depth
    buffer, a painter's sort of mesh faces). Draws into any juce::Graphics, so it needs no window.

    Every canvas owns one by value. The draw operations run on the thread that draws the frame
    (message thread, or the GL render thread under the message-manager lock); loadModel runs on
    the message thread. It keeps state between frames: the loaded model, the particles (some swarm
    looks integrate them frame by frame) and the time of the last particle update.
*/
class Scene3D
{
public:
    struct Particle
    {
        float x = 0, y = 0, z = 0;
        float vx = 0, vy = 0, vz = 0;
        float phase = 0; // 0..1
        float size = 0;
    };

    struct ProjectedPoint
    {
        float x = 0, y = 0; // pixels in the target image
        float depth = 0;    // camera-space depth
        bool visible = false;
    };

    static constexpr int numMeshSlots = 5;
    static constexpr int modelSlot = 4;
    static constexpr int numParticles = 450;

    /** Builds the four built-in meshes and the particles (from juce::Random seeded with 42). */
    Scene3D();

    /** Reads a model file into slot 4; on failure the previous model stays and the result is false. */
    bool loadModel (const juce::File& file);

    /** Takes the model of another scene (or its empty slot): a fresh scene then draws what a
        scene that loaded the same file draws. */
    void copyModelFrom (const Scene3D& other)
    {
        meshes = other.meshes; // the built-in meshes are the same in every scene
        ++modelVersion;
    }

    /** Counts the models this scene took (loaded or copied): a copy of the scene made at the same
        count holds the same model. */
    int getModelVersion() const noexcept { return modelVersion; }

    /** Takes over what drawing advances (the particles and the time of their last update) from
        another scene, so that this one draws the next frame exactly as the other would. */
    void copyMotionFrom (const Scene3D& other)
    {
        particles = other.particles;
        lastParticleTime = other.lastParticleTime;
    }

    /** True when slot 4 holds a loaded model. */
    bool hasModel() const noexcept { return ! (*meshes)[modelSlot].positions.empty(); }

    const Mesh3D& getMesh (int slot) const { return (*meshes)[(size_t) juce::jlimit (0, numMeshSlots - 1, slot)]; }
    const std::vector<Particle>& getParticles() const noexcept { return particles; }
    double getLastParticleTime() const noexcept { return lastParticleTime; }

    static ProjectedPoint projectPoint (Vec3 p, juce::Rectangle<float> bounds, const CameraState& camera,
                                        const AudioAnalysisFrame& analysis, double time);

    /** Mesh types 0..4 draw the built-in meshes (4: the sphere with spikes), 5..7 the special looks;
        with useModel the loaded model (or, without one, the built-in mesh of meshType mod 5). */
    void drawMesh (juce::Graphics& g, juce::Rectangle<float> bounds, int meshType, const AudioAnalysisFrame& analysis,
                   const CameraState& camera, const ColourPalette& palette, double time, bool useModel);

    void drawWaterfallTerrain (juce::Graphics& g, juce::Rectangle<float> bounds, int look, const AudioAnalysisFrame& analysis,
                               const CameraState& camera, const ColourPalette& palette, double time);

    /** Advances the swarm by the time since the last call (clamped to 1..50 ms), then draws it. */
    void drawParticles (juce::Graphics& g, juce::Rectangle<float> bounds, int look, const AudioAnalysisFrame& analysis,
                        const CameraState& camera, const ColourPalette& palette, double time);

    void drawRaymarchedTunnels (juce::Graphics& g, juce::Rectangle<float> bounds, int look, const AudioAnalysisFrame& analysis,
                                const CameraState& camera, const ColourPalette& palette, double time);

    /** The projection of one frame with its trigonometry worked out once; projectPoint uses it. */
    class Projector
    {
    public:
        Projector (juce::Rectangle<float> bounds, const CameraState& camera, const AudioAnalysisFrame& analysis, double time);
        ProjectedPoint operator() (Vec3 p) const noexcept;

    private:
        float x, y, halfW, halfH, aspect;
        float cosYaw, sinYaw, cosPitch, sinPitch, cosRoll, sinRoll;
        float dist, focal, shakeX, shakeY;
    };

private:
    void buildBuiltinMeshes();
    void drawMeshGeometry (juce::Graphics&, const Mesh3D&, bool spikes, const Projector&, const AudioAnalysisFrame&,
                           const CameraState&, const ColourPalette&, float t);
    void drawGyroscopeRings (juce::Graphics&, const Projector&, const AudioAnalysisFrame&, const CameraState&,
                             const ColourPalette&, float t);
    void drawLowPolyCrystal (juce::Graphics&, const Projector&, const AudioAnalysisFrame&, const CameraState&,
                             const ColourPalette&, float t);
    void drawHelix (juce::Graphics&, const Projector&, const AudioAnalysisFrame&, const CameraState&,
                    const ColourPalette&, float t);
    void updateParticle (Particle&, int i, int look, const AudioAnalysisFrame&, float t, float dt, float speed);

    // The meshes never change once made (a new model makes a new set), so copies of a scene (the
    // bands of a frame, an export's fresh state) share them instead of copying a large model.
    using MeshSet = std::array<Mesh3D, numMeshSlots>;
    std::shared_ptr<const MeshSet> meshes;
    std::vector<Particle> particles;
    double lastParticleTime = 0.0;
    int modelVersion = 0;

    // Per-frame scratch space for the projected vertices and the face order, kept so that they
    // are not reallocated for every frame.
    struct FaceKey
    {
        float depth;
        int triangle;
    };
    std::vector<ProjectedPoint> projected;
    std::vector<FaceKey> faceOrder;
};

} // namespace kst
