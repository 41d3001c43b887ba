#pragma once

// When the web engine's heavy start-up work happens. Merely linking the engine makes the
// application object create an OpenGL context as it is built (for the engine to share its
// textures with), which loads the whole OpenGL stack and costs a large part of the start-up
// time and memory of a program that may sit in the tray for days before a book is opened.
// Here that context is held back until the first book: BeforeApplication() puts an empty
// context in its place before the application object exists, and Start() makes it a real one
// just before the engine starts, as the engine would have at the program's start.
//
// A process that calls neither (a test) gets the engine's own start-up, unchanged.
class CEngineStart {
public:
    // Before the application object exists: defers the shared OpenGL context.
    static void BeforeApplication();
    // Before the first profile or page of the engine, and before any other OpenGL user; does
    // nothing after the first call, or when the engine made its context at the program's start.
    static void Start();
};
