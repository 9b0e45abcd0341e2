#pragma once

#include "common/Listado.h"
#include "companies/Empresas.h"
#include "store/PgBackend.h"

#include <QDialog>
#include <QHash>
#include <functional>
#include <optional>

class GrupoRegistro;
class CajaDatos;
class CajaFecha;
class CasillaDatos;
class Connection;
class DataSource;
class ModeloRegistros;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTableView;
class QTabWidget;
class QToolBar;
class Table;

// "Empresas y períodos...": the company registry. Adds and edits company records, creates a
// company's database from the program's template and another company's data, opens a company,
// changes and checks its folder, deletes it with its own files, and prints the list.
class TFormEmpresas : public QDialog {
    Q_OBJECT
public:
    enum class PaginaEmpresas { Lista, Datos, Importar, Logo };

    // `abrirEmpresa` opens the company the configuration file names once the shared connection
    // points at it (the main window's opening); it tells whether the opening completed.
    explicit TFormEmpresas(std::function<bool()> abrirEmpresa, QWidget *parent = nullptr);
    ~TFormEmpresas() override;

    // Opens the registry and moves to the open company. Runs once, on the first show; tests
    // call it directly.
    void preparar();

    void abrirEmpresa();
    void crearFicheros();
    void nuevaEmpresa();
    void imprimir();
    void cambiarRuta();
    void eliminarEmpresa();
    // "Importar empresa antigua": a new company, added to the registry, from a folder of the
    // former program's Paradox tables.
    void importarAntigua();
    // "Mover datos": the company's records copied to the other kind of store (a folder
    // company to a server database, a server company to the folder "Emp" + code), and its
    // record pointed at the copy; the old store is kept for the user to delete.
    void moverDatos();
    // Stores the record being edited with the window's checks and messages; true when stored
    // (or nothing was pending).
    bool grabar();
    // The logo chosen for the current record (the pick button's dialog ends here).
    void fijarLogo(const QString &fichero);
    void verLogo();

    void ordenarPorNombre(bool porNombre);
    void buscar(const QString &texto);

    // The import tab's choices: a group ticked, and for the dated ones its period as typed.
    void marcarGrupo(Empresas::Grupo grupo, bool marcado);
    // Where the creation puts the company: a server database (its boxes filled from
    // `servidor`), or the program's folder.
    void fijarDestino(bool enServidor, const ServerParams &servidor = {});
    void fijarPeriodo(Empresas::Grupo grupo, const QString &desde, const QString &hasta);

    // The old folder and the file the import's report is saved to, asked of the user (tests
    // answer them themselves); empty when cancelled.
    std::function<QString(QWidget *parent, const QString &propuesta)> elegirCarpetaAntigua;
    std::function<QString(QWidget *parent, const QString &propuesto)> elegirFicheroInforme;
    // The server database a folder company's data move to, asked of the user from `propuesto`;
    // nothing when cancelled.
    std::function<std::optional<ServerParams>(QWidget *parent, const ServerParams &propuesto)>
        elegirServidor;

    Table *empresas() const { return m_empresas; }
    Table *listaEmpresas() const { return m_lista; }
    PaginaEmpresas pagina() const;
    QString posicion() const;
    Listado listado() const;

protected:
    void showEvent(QShowEvent *e) override;
    void done(int r) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *obj, QEvent *e) override;

private:
    QWidget *crearPaginaLista();
    QWidget *crearPaginaDatos();
    QWidget *crearPaginaImportar();
    QWidget *crearPaginaLogo();
    QAction *accion(const char *nombre, const QString &titulo, const QString &tecla,
                    const QString &ayuda, void (TFormEmpresas::*metodo)());
    void mostrarPagina(PaginaEmpresas p);
    void alMoverse();
    // The invoice register setting of the current record's company, read from and stored in
    // that company's database.
    QString baseDeDatosActual() const;
    void guardarRegistroFacturacion();
    void seguirRegistro();
    void actualizarTitulo();
    void cargarLogo(bool avisar);
    bool faltanDatos(const QStringList &campos) const;
    QString carpetaDe(const QString &ruta) const;
    QList<Empresas::Importado> gruposMarcados() const;
    void proponerServidor();
    // After a creation: the records read again and the user told.
    void creada(int codigo, const QString &nombre);
    void crearEnServidor(int codigo, const QString &nombre,
                         const QList<Empresas::Importado> &grupos);
    void cerrarRegistro();
    ServerParams servidorPropuesto() const;

    std::function<bool()> m_abrirEmpresa;
    Connection *m_registro;
    Table *m_empresas;
    Table *m_lista;
    DataSource *m_fuente;
    ModeloRegistros *m_modelo;
    ModeloRegistros *m_modeloLista;
    QTabWidget *m_paginas = nullptr;
    QToolBar *m_barra = nullptr;
    QTableView *m_rejilla = nullptr;
    QTableView *m_rejillaImportar = nullptr;
    QLabel *m_posicion = nullptr;
    QLabel *m_lBuscar = nullptr;
    QLineEdit *m_txtBuscar = nullptr;
    QRadioButton *m_porNombre = nullptr;
    QRadioButton *m_porId = nullptr;
    CajaDatos *m_codigo = nullptr;
    CajaDatos *m_rutaLogo = nullptr;
    CasillaDatos *m_ajustar = nullptr;
    GrupoRegistro *m_grupoRegistro = nullptr;
    QLabel *m_vista = nullptr;
    QLabel *m_logo = nullptr;
    QHash<int, QCheckBox *> m_grupos;
    QRadioButton *m_enCarpeta = nullptr;
    QRadioButton *m_enServidor = nullptr;
    QLineEdit *m_nuevoServidor = nullptr;
    QLineEdit *m_nuevoPuerto = nullptr;
    QLineEdit *m_nuevaBase = nullptr;
    // The last record added with its data to go to a server, and the server as typed before
    // storing it.
    struct Tecleado {
        int id = -1;
        ServerParams servidor;
    } m_tecleado;
    QLineEdit *m_nuevoUsuario = nullptr;
    QHash<int, QPair<CajaFecha *, CajaFecha *>> m_periodos;
    bool m_preparada = false;
    bool m_creando = false; // the creation stores its record: no reminder to create the files
    bool m_siguiendo = false;
};
