#ifndef VLMCOLORBREWERCOLORRAMP_H
#define VLMCOLORBREWERCOLORRAMP_H

#include "velm_core.h"
#include "vlmcolorramp.h"

#include <QList>

#define DEFAULT_COLORBREWER_SCHEMENAME "Spectral"
#define DEFAULT_COLORBREWER_COLORS     5

//! A ramp of the colours of one variant of a ColorBrewer scheme, optionally inverted.
class VELM_CORE_EXPORT VlmColorBrewerColorRamp : public VlmColorRamp
{
  public:
    //! An empty scheme name gives the default scheme.
    VlmColorBrewerColorRamp( const QString &schemeName = DEFAULT_COLORBREWER_SCHEMENAME, int colors = DEFAULT_COLORBREWER_COLORS, bool inverted = false );

    static VlmColorRamp *create( const QMap<QString, QString> &properties = QMap<QString, QString>() );

    int count() const override { return mColors; }
    double value( int index ) const override;
    QColor color( double value ) const override;
    QString type() const override { return QStringLiteral( "colorbrewer" ); }
    void invert() override;
    VlmColorBrewerColorRamp *clone() const override;
    QMap<QString, QString> properties() const override;

    QString schemeName() const { return mSchemeName; }
    int colors() const { return mColors; }
    void setSchemeName( const QString &schemeName ) { mSchemeName = schemeName; loadPalette(); }
    void setColors( int colors ) { mColors = colors; loadPalette(); }

    static QStringList listSchemeNames();
    static QList<int> listSchemeVariants( const QString &schemeName );

    //! Generates the colours from the current scheme name and number of colours.
    void loadPalette();

  protected:
    QString mSchemeName;
    int mColors = DEFAULT_COLORBREWER_COLORS;
    QList<QColor> mPalette;
    bool mInverted = false;
};

#endif // VLMCOLORBREWERCOLORRAMP_H
