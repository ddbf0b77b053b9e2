#ifndef VLMSERVERPARAMETERDEFINITION_H
#define VLMSERVERPARAMETERDEFINITION_H

#include "velm_server.h"
#include "vlmgeometry.h"
#include "vlmrectangle.h"

#include <QColor>
#include <QList>
#include <QStringList>
#include <QUrl>
#include <QVariant>

/**
 * The definition of a server parameter: its type, value and default value, and the
 * conversions of its value.
 */
class VELM_SERVER_EXPORT VlmServerParameterDefinition
{
  public:
    VlmServerParameterDefinition( QVariant::Type type = QVariant::String, const QVariant &defaultValue = QVariant( QString( "" ) ) );
    virtual ~VlmServerParameterDefinition() = default;

    //! The type of the parameter as text.
    QString typeName() const;

    //! Whether the value (or, when there is none, the default value) converts to the type.
    virtual bool isValid() const;

    //! The value as text: the value when it is set, else the default value.
    QString toString() const;
    QStringList toStringList( char delimiter = ',' ) const;
    QList<int> toIntList( bool &ok, char delimiter = ',' ) const;
    QList<double> toDoubleList( bool &ok, char delimiter = ',' ) const;
    QList<QColor> toColorList( bool &ok, char delimiter = ',' ) const;
    //! Geometries as WKT texts separated by \a delimiter (outside of the parentheses of a WKT).
    QList<VlmGeometry> toGeomList( bool &ok, char delimiter = ',' ) const;
    //! A rectangle given as "xmin,ymin,xmax,ymax".
    VlmRectangle toRectangle( bool &ok ) const;
    int toInt( bool &ok ) const;
    double toDouble( bool &ok ) const;
    bool toBool() const;
    //! A colour name, "#RRGGBB", "0xRRGGBB" or "r,g,b[,a]".
    QColor toColor( bool &ok ) const;
    QUrl toUrl( bool &ok ) const;

    /**
     * The content that the value, read as a URL, points to. Only http and https URLs whose host
     * is in the VELM_SERVER_ALLOWED_URL_HOSTS setting are fetched; anything else fails.
     */
    QString loadUrl( bool &ok ) const;

    //! Throws a VlmBadRequestException with \a msg.
    [[noreturn]] static void raiseError( const QString &msg );

    QVariant::Type mType;
    QVariant mValue;
    QVariant mDefaultValue;
};

#endif // VLMSERVERPARAMETERDEFINITION_H
