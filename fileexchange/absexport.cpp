/*
 * Defines the exporter interface's virtual destructor out of line.
 */
#include "fileexchange/absexport.h"

AbsExport::~AbsExport() = default;
