// Build-time tool: makes the empty contact database template from the schema file.
// Usage: merivane-mkdbtemplate <schema.sql> <output.db>
#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {
int fail(const std::string &what, sqlite3 *db)
{
    std::fprintf(stderr, "merivane-mkdbtemplate: %s: %s\n", what.c_str(),
                 db ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_close(db);
    return 1;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: merivane-mkdbtemplate <schema.sql> <output.db>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "merivane-mkdbtemplate: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream schema;
    schema << in.rdbuf();
    std::remove(argv[2]);

    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(argv[2], &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        return fail(std::string("cannot create ") + argv[2], db);
    // The page size and encoding must be fixed before the first table exists.
    const std::string sql = "PRAGMA page_size=1024; PRAGMA encoding='UTF-8';" + schema.str();
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail("schema failed", db);
    if (sqlite3_close(db) != SQLITE_OK)
        return fail("cannot close the template", db);
    return 0;
}
