// The contact manager's own folder (what GetAppPath answers, where programs
// keep their web links), and the one each database was last served with: the
// desktop's way of opening a database (`cmhost serve FILE`, nothing more, as a
// program's restart of the contact manager runs it) brings it back with the
// folder it was served with before.
#pragma once

#include <QString>

namespace cmhost {

// Where the folder is when nothing says otherwise.
QString defaultAppFolder();

// The folder `database` (a file or a connection, however written) was last
// served with; "" when none is known.
QString rememberedAppFolder(const QString &database);
// Notes that `database` is served with `folder`.
void rememberAppFolder(const QString &database, const QString &folder);

} // namespace cmhost
