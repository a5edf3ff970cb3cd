// Test seam of NVTSFileWriter: makes one step of OverwriteFile fail as if the system had
// refused it, so tests can check what is on disk after each failure. Product code never
// includes this header.
#pragma once

enum class NVTSFileWriterStep {
    None,
    OpenTemporary,
    WriteTemporary,
    SyncTemporary,
    KeepBackup,
    RenameTemporary,
    SyncFolder,
};

void NVTSFileWriterSetFailingStep(NVTSFileWriterStep step);
