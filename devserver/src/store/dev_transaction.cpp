#include "store/dev_transaction.h"

#include "store/dev_database.h"

DevTransaction::DevTransaction(DevDatabase& database)
    : m_database(database)
{
    m_database.exec("BEGIN IMMEDIATE");
}

DevTransaction::~DevTransaction()
{
    if (m_open) {
        try {
            m_database.exec("ROLLBACK");
        } catch (...) {
            // The connection already rolled back (a failed COMMIT does so); nothing is left to undo.
        }
    }
}

void DevTransaction::commit()
{
    m_database.exec("COMMIT");
    m_open = false;
}
