#pragma once
#include <QString>
#include <memory>

// Keeps the screen saver and display blanking away while held. Holding asks the desktop once;
// releasing, or the object going, gives the request back. Where the desktop offers no such
// service nothing happens and nothing is reported: the program works as before.
class CScreenAwake {
public:
    // `reason` is what the desktop may show the user for the request.
    explicit CScreenAwake(QString reason);
    ~CScreenAwake();
    CScreenAwake(const CScreenAwake&) = delete;
    CScreenAwake& operator=(const CScreenAwake&) = delete;

    // Holds or releases; asking for the state it is already in does nothing.
    void Hold(bool hold);
    bool IsHeld() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
