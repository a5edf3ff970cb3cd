/* The UI of "Fault On Demand" and "Fault On Demand B": a plain Xlib window (no toolkit) in the
 * host's ui:parent, 16 coloured bands on its own X connection, served by the idle interface.
 * Band i (0-15) has red (i + 1) * 255 / 16 and green 0x40 (B: green (i + 1) * 255 / 16, blue 0x40).
 * It misbehaves as the plug-in does, from the words of the file TESSARO_TEST_LV2_FAULT_FILE names
 * (read at each call; "b:" before a word makes it B's alone):
 *   crash-ui-instantiate  block-ui-instantiate  crash-ui-idle  block-ui-idle
 * crash: a write through a null pointer; block: pause() for ever. Before a fault it makes
 * "<file>.entered-<word>". */
#include <lv2/ui/ui.h>

#include <X11/Xlib.h>

#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define FAULT_B_URI "urn:tessaro-test:fault-on-demand-b"
#define UI_URI "urn:tessaro-test:fault-on-demand#ui"
enum { WIDTH = 320, HEIGHT = 160, BANDS = 16 };

typedef struct {
    Display* display;
    Window window;
    int b;
} Ui;

/* Whether the file asks for the word (of this UI's plug-in); if it does, the file that says the
 * fault began is made first. */
static int faulty(int b, const char* word)
{
    const char* path = getenv("TESSARO_TEST_LV2_FAULT_FILE");
    int fd = path && *path ? open(path, O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0)
        return 0;
    char text[4096];
    ssize_t length = read(fd, text, sizeof text - 1);
    close(fd);
    text[length > 0 ? length : 0] = '\0';
    int asked = 0;
    char* rest = NULL;
    for (char* line = strtok_r(text, "\r\n", &rest); line && !asked; line = strtok_r(NULL, "\r\n", &rest)) {
        if (!strncmp(line, "b:", 2)) {
            if (!b)
                continue;
            line += 2;
        }
        asked = !strcmp(line, word);
    }
    if (asked) {
        char entered[4200];
        snprintf(entered, sizeof entered, "%s.entered-%s", path, word);
        close(open(entered, O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    }
    return asked;
}

static void fault(int b, const char* crashWord, const char* blockWord)
{
    if (faulty(b, crashWord)) {
        volatile int* volatile nowhere = NULL;
        *nowhere = 1;
    }
    if (faulty(b, blockWord))
        for (;;)
            pause();
}

static LV2UI_Handle instantiate(const LV2UI_Descriptor* d, const char* plugin, const char* bundle,
                                LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                                const LV2_Feature* const* features)
{
    (void) d, (void) bundle, (void) write, (void) controller;
    const int b = plugin && !strcmp(plugin, FAULT_B_URI);
    fault(b, "crash-ui-instantiate", "block-ui-instantiate");
    Window parent = 0;
    for (int i = 0; features && features[i]; ++i)
        if (!strcmp(features[i]->URI, LV2_UI__parent))
            parent = (Window) (uintptr_t) features[i]->data;
    if (!parent)
        return NULL;
    Ui* ui = calloc(1, sizeof *ui);
    if (!ui)
        return NULL;
    ui->b = b;
    ui->display = XOpenDisplay(NULL);
    if (!ui->display) {
        free(ui);
        return NULL;
    }
    const int screen = DefaultScreen(ui->display);
    ui->window = XCreateSimpleWindow(ui->display, parent, 0, 0, WIDTH, HEIGHT, 0, 0, BlackPixel(ui->display, screen));
    /* Bands of colour, each its own child window: the server paints them, no drawing needed. */
    for (int i = 0; i < BANDS; ++i) {
        const unsigned long level = 255u * (unsigned) (i + 1) / BANDS;
        const unsigned long pixel = b ? (level << 8) | 0x40 : (level << 16) | 0x4000;
        Window band = XCreateSimpleWindow(ui->display, ui->window, i * WIDTH / BANDS, 0, WIDTH / BANDS, HEIGHT, 0, 0,
                                          pixel);
        XMapWindow(ui->display, band);
    }
    XMapWindow(ui->display, ui->window);
    XFlush(ui->display);
    *widget = (LV2UI_Widget) (uintptr_t) ui->window;
    return ui;
}

static void cleanup(LV2UI_Handle handle)
{
    Ui* ui = handle;
    XDestroyWindow(ui->display, ui->window);
    XCloseDisplay(ui->display);
    free(ui);
}

static int idle(LV2UI_Handle handle)
{
    Ui* ui = handle;
    fault(ui->b, "crash-ui-idle", "block-ui-idle");
    while (XPending(ui->display) > 0) {
        XEvent event;
        XNextEvent(ui->display, &event);
    }
    return 0;
}

static const void* extensionData(const char* uri)
{
    static const LV2UI_Idle_Interface idleInterface = {idle};
    return strcmp(uri, LV2_UI__idleInterface) ? NULL : &idleInterface;
}

static const LV2UI_Descriptor descriptor = {UI_URI, instantiate, cleanup, NULL, extensionData};

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index)
{
    return index == 0 ? &descriptor : NULL;
}
