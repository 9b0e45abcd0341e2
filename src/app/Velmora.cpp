#include "app/Aplicacion.h"
#include "app/Arranque.h"

int main(int argc, char *argv[]) {
    Aplicacion app(argc, argv);
    Arranque arranque;
    return arranque.ejecutar(app);
}
