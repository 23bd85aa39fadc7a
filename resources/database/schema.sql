-- The contact database schema (filled in with the store).
CREATE TABLE placeholder(_id INTEGER PRIMARY KEY);
