/*
 * Defines the importer interface's virtual destructor out of line.
 */
#include "fileexchange/absimport.h"

AbsImport::~AbsImport() = default;
