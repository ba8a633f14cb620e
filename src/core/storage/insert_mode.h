#pragma once

// What an insert does when a row with the same primary key exists.
enum class InsertMode {
    Plain,    // the insert fails with the constraint error
    OrIgnore, // the existing row stays, nothing fails
    OrUpdate, // the existing row takes every non-key column of the new row
};
