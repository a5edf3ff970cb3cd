#pragma once
// The system status bar (menu bar extras): its thickness in points. Any thread.

class NSStatusBar {
public:
    static NSStatusBar& systemStatusBar();
    double thickness() const;

private:
    NSStatusBar() = default;
};
