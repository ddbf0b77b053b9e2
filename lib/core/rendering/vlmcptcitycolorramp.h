#ifndef VLMCPTCITYCOLORRAMP_H
#define VLMCPTCITYCOLORRAMP_H

#include "velm_core.h"
#include "vlmgradientcolorramp.h"

#include <QStringList>

#define DEFAULT_CPTCITY_SCHEMENAME "cb/div/BrBG_"
#define DEFAULT_CPTCITY_VARIANTNAME "05"

/**
 * A gradient ramp whose stops are read from one variant of a scheme of the default cpt-city
 * archive: the SVG file "<base folder>/<scheme name><variant name>.svg".
 */
class VELM_CORE_EXPORT VlmCptCityColorRamp : public VlmGradientColorRamp
{
  public:
    VlmCptCityColorRamp( const QString &schemeName = DEFAULT_CPTCITY_SCHEMENAME, const QString &variantName = DEFAULT_CPTCITY_VARIANTNAME,
                         bool inverted = false, bool doLoadFile = true );
    VlmCptCityColorRamp( const QString &schemeName, const QStringList &variantList, const QString &variantName = QString(),
                         bool inverted = false, bool doLoadFile = true );

    static VlmColorRamp *create( const QMap<QString, QString> &properties = QMap<QString, QString>() );

    QString type() const override { return QStringLiteral( "cpt-city" ); }
    void invert() override;
    VlmCptCityColorRamp *clone() const override;
    //! Copies the settings and colours of \a other; a null ramp leaves this one unchanged.
    void copy( const VlmCptCityColorRamp *other );
    //! A plain gradient ramp with this ramp's colours.
    VlmGradientColorRamp *cloneGradientRamp() const;
    QMap<QString, QString> properties() const override;

    QString schemeName() const { return mSchemeName; }
    QString variantName() const { return mVariantName; }
    QStringList variantList() const { return mVariantList; }

    void setSchemeName( const QString &schemeName ) { mSchemeName = schemeName; mFileLoaded = false; }
    void setVariantName( const QString &variantName ) { mVariantName = variantName; mFileLoaded = false; }
    void setVariantList( const QStringList &variantList ) { mVariantList = variantList; }
    void setName( const QString &schemeName, const QString &variantName = QString(), const QStringList &variantList = QStringList() )
    {
      mSchemeName = schemeName;
      mVariantName = variantName;
      mVariantList = variantList;
      mFileLoaded = false;
    }

    void loadPalette() { loadFile(); }
    bool hasMultiStops() const { return mMultiStops; }

    QString fileName() const;
    //! Reads the colours from fileName(); false (colours unchanged) when it is missing or holds no gradient.
    bool loadFile();
    bool fileLoaded() const { return mFileLoaded; }

    QString copyingFileName() const;
    QString descFileName() const;
    QMap<QString, QString> copyingInfo() const;

  protected:
    QString mSchemeName;
    QString mVariantName;
    QStringList mVariantList;
    bool mFileLoaded = false;
    bool mMultiStops = false;
    bool mInverted = false;
};

#endif // VLMCPTCITYCOLORRAMP_H
