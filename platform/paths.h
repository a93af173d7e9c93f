#pragma once

#include <QString>

// Where the application finds the user's files. The original layout names
// folders under "/Users/<name>"; here that prefix is the home folder.
namespace Paths {

// The home folder the application reads: OSTRA_HOME when it is set (the
// demo runs on a generated home folder), the user's home folder otherwise.
QString homeFolder();

// Overrides the home folder for this process (tests); an empty text goes
// back to the default.
void setHomeFolder(const QString &folder);

// Expands a path written against "/Users/%@" to the home folder:
// "/Users/%@/Library/x" becomes "<home>/Library/x". Other paths are returned
// unchanged.
QString userPath(const QString &pattern);

// "<home>/Library/Application Support/MobileSync/Backup".
QString backupRoot();

// Where every file dialog of the pages opens: the folder the user chose
// last in any of them while it still exists, else Documents of the home
// folder (the home folder itself when it has none).
QString dialogFolder();
// A path the user chose in such a dialog: its folder (the path itself when
// it is a folder) is where the next one opens. A new home folder forgets it.
void rememberDialogChoice(const QString &path);

} // namespace Paths
