#pragma once

class Connection;
class QObject;

// At a company's opening: when the company keeps an invoice register, its chain is checked on
// a thread of its own, reading the database through its own connection, and the user is warned
// once the check ends if a record does not hold. Companies without a register start nothing.
// The warning is dropped when `contexto` is gone by then.
void verificarRegistroAlAbrir(Connection &db, QObject *contexto);
