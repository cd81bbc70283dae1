#pragma once

namespace kst
{

/** The camera and drawing values of one frame, rebuilt for every frame from the parameters and
    the modulation outputs and passed by reference to every mode renderer. Nothing of it lasts
    beyond its frame. The values below are those of a new record.
*/
struct CameraState
{
    float yaw = 25.0f;          // degrees
    float pitch = 18.0f;        // degrees
    float roll = 0.0f;          // degrees
    float distance = 3.6f;      // camera distance from the origin
    float fov = 65.0f;          // degrees
    float kickZoomPunch = 0.0f; // how far a beat pulls the camera in
    float shake = 0.0f;         // bass-driven camera shake
    float autoOrbit = 0.0f;     // yaw turns 45 degrees per second per unit
    float depthFog = 0.0f;      // how fast faces and edges fade with depth
    bool wireframe = true;      // draw mesh edges
    float deform = 0.0f;        // mesh and terrain displacement, 0..3
    float lineThickness = 2.0f; // pixels
    float fillOpacity = 0.45f;  // 0..1
};

} // namespace kst
