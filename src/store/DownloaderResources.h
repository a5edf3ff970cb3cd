#pragma once
// The resource bundle "downloader", compiled in by rcc: the download widgets' style sheets at
// ":/Downloader/qss" and their drawings at ":/Downloader/Images". A static registrar also
// registers it when the program loads; registering again changes nothing. Each returns 1.
// GUI thread (or before the application object exists).

int qInitResources_downloader();
int qCleanupResources_downloader();
