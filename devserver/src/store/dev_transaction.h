#pragma once

class DevDatabase;

// One write transaction: begun on construction, rolled back on destruction unless committed, so
// an exception between the two leaves nothing half written. Requires the database lock.
class DevTransaction {
public:
    explicit DevTransaction(DevDatabase& database);
    ~DevTransaction();
    DevTransaction(const DevTransaction&) = delete;
    DevTransaction& operator=(const DevTransaction&) = delete;

    void commit();

private:
    DevDatabase& m_database;
    bool m_open = true;
};
