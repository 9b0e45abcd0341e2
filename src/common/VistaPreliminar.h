#pragma once

#include <QAbstractScrollArea>
#include <QDialog>
#include <QImage>
#include <QList>
#include <QPair>

#include <functional>

class MotorListado;
class QLabel;
class QSpinBox;

// The pages of a listing one under another, at a zoom. Only the pages in sight are laid out and
// painted, and only their images are kept: a listing of thousands of pages costs no more to
// look at than one of two.
class HojasVista : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class Ajuste { AnchoPagina, PaginaEntera, Libre };

    explicit HojasVista(MotorListado &motor, QWidget *parent = nullptr);

    Ajuste ajuste() const { return m_ajuste; }
    void fijarAjuste(Ajuste ajuste);
    double zoom() const { return m_zoom; } // 1 is the paper's size on screen
    void fijarZoom(double zoom);           // leaves the fitting to the user
    int paginaActual() const;              // from 0: the page in the middle of the view
    void irAPagina(int indice);
    int numeroPaginas() const { return m_paginas; }
    // The page images kept now; never more than the view needs.
    int imagenesGuardadas() const { return m_imagenes.size(); }
    // The pages in sight, from 0.
    QPair<int, int> paginasVisibles() const;

    static constexpr double kZoomMinimo = 0.1;
    static constexpr double kZoomMaximo = 5;

signals:
    void paginaCambiada(int indice);
    void zoomCambiado(double zoom);

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent *evento) override;
    void keyPressEvent(QKeyEvent *evento) override;

private:
    double pixelesPorMm() const;
    QSize tamanoHoja() const; // in pixels at the current zoom
    int altoPaso() const;     // one page and the gap under it
    void recalcular();
    void avisarPagina();
    QImage imagen(int indice);
    void soltarImagenes();

    MotorListado &m_motor;
    int m_paginas = 0;
    Ajuste m_ajuste = Ajuste::AnchoPagina;
    double m_zoom = 1;
    int m_ultimaAvisada = -1;
    QList<QPair<int, QImage>> m_imagenes; // of the current zoom, the latest first
};

// The print preview of a listing: its pages, moving among them, zoom, printing and saving as
// PDF. It opens over the whole window that asked for it, its pages as wide as the view.
class VistaPreliminar : public QDialog {
    Q_OBJECT
public:
    VistaPreliminar(MotorListado &motor, const QString &titulo, QWidget *parent = nullptr);

    HojasVista *hojas() const { return m_hojas; }
    // Where "Guardar como PDF..." asks for the file; tests answer it themselves.
    void fijarElegirPdf(std::function<QString()> elegir) { m_elegirPdf = std::move(elegir); }

private:
    void imprimir();
    void guardarPdf();
    void mostrarPagina(int indice);

    MotorListado &m_motor;
    HojasVista *m_hojas;
    QSpinBox *m_pagina;
    QLabel *m_total;
    std::function<QString()> m_elegirPdf;
};
