#pragma once

#include <QString>

// Imports of 10 000 contacts into an empty local database, each through its whole job; the
// fastest of a few runs, each into a fresh database. Print "import_csv_10k" (a generated CSV file
// in the program's own layout, target under 1.0 s) and "import_itunes_10k" (a generated iTunes
// backup with every tenth contact pictured, target under 1.5 s), each also as "…_cpu", the
// processor time it took.
void runCsvImportFigure(const QString &folder);
void runITunesImportFigure(const QString &folder);
