#ifndef VLMPRESETSCHEMECOLORRAMP_H
#define VLMPRESETSCHEMECOLORRAMP_H

#include "velm_core.h"
#include "vlmcolorramp.h"
#include "vlmcolorscheme.h"

#include <QList>

/**
 * A ramp made of a fixed list of colours, each with an optional name, that is at the same
 * time an editable colour scheme. The ramp part comes first, the scheme part second.
 */
class VELM_CORE_EXPORT VlmPresetSchemeColorRamp : public VlmColorRamp, public VlmColorScheme
{
  public:
    //! A ramp of \a colors; the colours have no names.
    VlmPresetSchemeColorRamp( const QList<QColor> &colors = QList<QColor>() );

    //! A ramp of named colours.
    VlmPresetSchemeColorRamp( const VlmNamedColorList &colors );

    //! A new preset ramp from the properties encoded in a string map.
    static VlmColorRamp *create( const QMap<QString, QString> &properties = QMap<QString, QString>() );

    //! The colours of the ramp, without their names.
    QList<QColor> colors() const;

    int count() const override { return mColors.count(); }
    double value( int index ) const override;
    QColor color( double value ) const override;
    QString type() const override { return QStringLiteral( "preset" ); }
    void invert() override;
    VlmPresetSchemeColorRamp *clone() const override;
    QMap<QString, QString> properties() const override;

    bool setColors( const VlmNamedColorList &colors, const QString &context = QString(), const QColor &baseColor = QColor() ) override;
    QString schemeName() const override { return QStringLiteral( "preset" ); }
    VlmNamedColorList fetchColors( const QString &context = QString(), const QColor &baseColor = QColor() ) override;
    bool isEditable() const override { return true; }

  private:
    VlmNamedColorList mColors;
};

#endif // VLMPRESETSCHEMECOLORRAMP_H
