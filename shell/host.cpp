// What both hosts share: reading a colour buffer and closing a host.
#include "shell/host.h"

#include <epoxy/gl.h>

void ReadColourBuffer(unsigned buffer, int width, int height, std::vector<uint8_t>* rgba) {
    // size_t keeps the product from overflowing int; at 4 bytes per pixel, 800 by 600 gives
    // 1,920,000 bytes.
    rgba->assign(size_t(width) * height * 4, 0);
    // The read buffer and pack alignment are saved here and restored after the read, so the
    // caller's state is left unchanged.
    GLint readBuffer = 0, packAlignment = 0;
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    glReadBuffer(GLenum(buffer));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba->data());
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    glReadBuffer(GLenum(readBuffer));
}

void CloseHost(cHost* host) {
    if (!host) return;
    // The host's own close hook runs before the record is deleted; a host without one is only
    // freed.
    if (host->close) host->close(host);
    delete host;
}
