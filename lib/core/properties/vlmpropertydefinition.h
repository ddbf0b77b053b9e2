#ifndef VLMPROPERTYDEFINITION_H
#define VLMPROPERTYDEFINITION_H

#include "velm_core.h"

#include <QMap>
#include <QString>

/**
 * Describes one data-defined property that an object offers: its internal name, the text
 * shown to users, the kind of value it accepts, a help text, its origin and a comment.
 *
 * Objects publish their definitions as a map from the integer property key to the
 * definition; property collections use that map to name properties in their stored state.
 */
class VELM_CORE_EXPORT VlmPropertyDefinition
{
  public:
    //! The kind of value a property accepts.
    enum DataType
    {
      DataTypeString = 0,  //!< any value that converts to a string
      DataTypeNumeric,     //!< a number (or a value that converts to one)
      DataTypeBoolean,     //!< a true/false value
    };

    //! Ready-made descriptions of the usual kinds of properties.
    enum StandardPropertyTemplate
    {
      Boolean = 0,
      Integer,
      IntegerPositive,
      IntegerPositiveGreaterZero,
      Double,
      DoublePositive,
      Double0To1,
      Rotation,
      String,
      Opacity,
      RenderUnits,
      ColorWithAlpha,
      ColorNoAlpha,
      PenJoinStyle,
      BlendMode,
      Point,
      Size,
      Size2D,
      LineStyle,
      StrokeWidth,
      FillStyle,
      CapStyle,
      HorizontalAnchor,
      VerticalAnchor,
      SvgPath,
      Offset,
      Custom = 3000,
    };

    //! An empty definition: a custom template accepting strings.
    VlmPropertyDefinition() = default;

    //! A definition from a standard template; data type and help text follow the template.
    VlmPropertyDefinition( const QString &name, const QString &description, VlmPropertyDefinition::StandardPropertyTemplate type,
                           const QString &origin = QString(), const QString &comment = QString() );

    //! A custom definition with its own data type and help text.
    VlmPropertyDefinition( const QString &name, VlmPropertyDefinition::DataType dataType, const QString &description,
                           const QString &helpText, const QString &origin = QString(), const QString &comment = QString() );

    QString name() const { return mName; }
    void setName( const QString &name ) { mName = name; }

    QString origin() const { return mOrigin; }
    void setOrigin( const QString &origin ) { mOrigin = origin; }

    QString description() const { return mDescription; }

    QString comment() const { return mComment; }
    void setComment( const QString &comment ) { mComment = comment; }

    QString helpText() const { return mHelpText; }

    void setDataType( VlmPropertyDefinition::DataType type ) { mTypes = type; }
    VlmPropertyDefinition::DataType dataType() const { return mTypes; }

    VlmPropertyDefinition::StandardPropertyTemplate standardTemplate() const { return mStandardType; }

    //! True when a numeric assistant (scaling a value into a range) makes sense for the property.
    bool supportsAssistant() const;

  private:
    QString mName;
    QString mDescription;
    DataType mTypes = DataTypeString;
    QString mHelpText;
    StandardPropertyTemplate mStandardType = Custom;
    QString mOrigin;
    QString mComment;
};

//! Definitions of the properties of one object, by property key.
typedef QMap<int, VlmPropertyDefinition> VlmPropertiesDefinition;

#endif // VLMPROPERTYDEFINITION_H
