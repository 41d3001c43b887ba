#include "reader/EngineStart.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>

// The application-wide context that Qt's OpenGL users share (QtGui exports these; they are
// what Qt::AA_ShareOpenGLContexts and the web engine use to set it).
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
QT_END_NAMESPACE

namespace {

// The deferred context: set aside before the application exists, created by Start().
QOpenGLContext* s_pDeferredContext = nullptr;
bool s_bStarted = false;

void DeleteDeferredContext()
{
    if (qt_gl_global_share_context() == s_pDeferredContext)
        qt_gl_set_global_share_context(nullptr);
    delete s_pDeferredContext;
    s_pDeferredContext = nullptr;
}

} // namespace

void CEngineStart::BeforeApplication()
{
    // The application object and the engine's start-up hook both find a shared context
    // already there and create none. Qt wants the attribute set before the application
    // object exists; no OpenGL user comes before the first book to share the empty context.
    if (!qt_gl_global_share_context()) {
        s_pDeferredContext = new QOpenGLContext;
        qt_gl_set_global_share_context(s_pDeferredContext);
        // Runs after the engine's own clean-up, which is added later.
        qAddPostRoutine(DeleteDeferredContext);
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    }
}

void CEngineStart::Start()
{
    if (s_bStarted || !s_pDeferredContext)
        return;
    s_bStarted = true;
    // What the engine does at the program's start: a context in the default format on the
    // primary screen, which every later OpenGL user shares, the engine's views among them.
    // Where OpenGL cannot be had, create() fails and the engine draws without it, as it
    // would have then.
    s_pDeferredContext->setScreen(QGuiApplication::primaryScreen());
    s_pDeferredContext->setFormat(QSurfaceFormat::defaultFormat());
    s_pDeferredContext->create();
}
