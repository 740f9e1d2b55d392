// Camera placement, the camera transform, the orbit around the world origin, mouse drags,
// the scroll wheel, the alpha-test reference and the running switch. A drag that turns the
// focused object hands it to the world (TurnObject), which knows the objects.
//
// The camera stores what the frame applies: a script position (x, y, z) as (-x, -y, z) and a
// rotation (x, y, z) as (-x, y, z). The orbit keeps the camera's distance from the origin:
// each step measures it and puts the camera back on that sphere at the angles held, facing
// the origin. Its sines and cosines are taken in double precision and rounded to float
// before the multiplication by the radius, with the constant 3.14159265359 for pi.
#include "engine/engine.h"

#include <epoxy/gl.h>

#include <cmath>

namespace {

// Degrees to radians as the orbit computes them: in double, rounded to float.
float OrbitRadians(float degrees) { return float(double(degrees) * 3.14159265359 / 180.0); }

// Orbit steps 2 to 6: radius from the current position, position and rotation from the angles.
void ApplyOrbit(cEngine& e) {
    const Vec3 p = e.cameraPosition;
    float r = Length(p);
    e.spinRadius = r;
    double el = OrbitRadians(e.spinElevation);
    double az = OrbitRadians(e.spinAzimuth);
    float cx = float(std::cos(az) * std::cos(el));
    float sy = float(std::sin(el));
    float sz = float(std::sin(az) * std::cos(el));
    e.cameraPosition = {cx * r, sy * r, -(sz * r)};
    e.cameraRotation = {-e.spinElevation, 90.0f - e.spinAzimuth, 0.0f};
    e.MarkObjectsDirty();
}

}  // namespace

int cEngine::SetCameraPosition(float x, float y, float z) {
    cameraPosition = {-x, -y, z};
    MarkObjectsDirty();
    return 1;
}

int cEngine::SetCameraRotation(float x, float y, float z) {
    cameraRotation = {-x, y, z};
    MarkObjectsDirty();
    return 1;
}

// Orbit angles as the script gives them: azimuth 0 is the default view down the z axis.
int cEngine::SetSpin(float azimuth, float elevation) {
    spinElevation = elevation;
    spinAzimuth = azimuth + 90.0f;
    ApplyOrbit(*this);
    return 1;
}

int cEngine::SpinCamera(float dAzimuth, float dElevation) {
    spinAzimuth += dAzimuth;
    spinElevation += dElevation;
    ApplyOrbit(*this);
    return 1;
}

// Moves the camera in depth, then back onto the orbit sphere at its new distance.
int cEngine::ScrollWheel(float delta) {
    cameraPosition.z += delta * zoomSpeed;
    return SpinCamera(0.0f, 0.0f);
}

// One drag step from the previous mouse point to the current one.
int cEngine::MouseDragged() {
    if (mouseControl == 0) return 1;
    if (mouseX == mousePrevX && mouseY == mousePrevY) return 1;
    int dx = mouseX - mousePrevX;
    int dy = mouseY - mousePrevY;
    float k = turnSpeed;
    if (focus == -1) {
        if (dy != 0) {
            cameraRotation.x += float(dy) * k;
            MarkObjectsDirty();
        }
        if (dx != 0) {
            cameraRotation.y += float(dx) * k;
            MarkObjectsDirty();
        }
    } else if (focus == -2) {
        if (dx != 0) SpinCamera(float(-dx) * k, 0.0f);
        if (dy != 0) SpinCamera(0.0f, float(dy) * k);
    } else if (focus >= 0 && focus < kMaxSlots) {
        float rx = float(-dy) * k, ry = float(dx) * k;
        if (rx != 0.0f || ry != 0.0f) TurnObject(focus, rx, ry);
    }
    mousePrevX = mouseX;
    mousePrevY = mouseY;
    return 1;
}

int cEngine::Start() {
    running = 1;
    return 1;
}

int cEngine::Stop() {
    running = 0;
    return 1;
}

int cEngine::SetAlphaRef(float value) {
    alphaRef = value;
    return 1;
}

void cEngine::LoadCamera(int sceneScaled) {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (sceneScaled) glScalef(sceneScale.x, sceneScale.y, sceneScale.z);
    glRotatef(cameraRotation.x, 1, 0, 0);
    glRotatef(cameraRotation.y, 0, 1, 0);
    glRotatef(cameraRotation.z, 0, 0, 1);
    glTranslatef(cameraPosition.x, cameraPosition.y, cameraPosition.z);
    glGetFloatv(GL_MODELVIEW_MATRIX, cameraMatrix);
}

/* Not called by the engine itself. */

int cEngine::SetCameraPosition(const Vec3& p) { return SetCameraPosition(p.x, p.y, p.z); }

int cEngine::SetCameraPose(const Vec3& position, const Vec3& rotation) {
    return SetCameraPlacement(position.x, position.y, position.z, rotation.x, rotation.y, rotation.z);
}

int cEngine::SetCameraPlacement(float px, float py, float pz, float rx, float ry, float rz) {
    cameraPosition = {-px, -py, pz};
    cameraRotation = {-rx, ry, rz};
    MarkObjectsDirty();
    return 1;
}
