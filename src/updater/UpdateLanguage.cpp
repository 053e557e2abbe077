/*
 * Looks up a message number in a fixed table of Spanish texts and otherwise hands back the text
 * the caller passed. Callers thus supply a usable English text with each number, and a number
 * without a row needs no special handling.
 */
#include "updater/UpdateLanguage.h"

namespace tl::updater {

namespace {

struct SpanishText {
  int id;
  // Non-ASCII letters depend on this encoding: msg decodes the bytes with fromUtf8.
  const char* text;  // UTF-8
};

constexpr SpanishText kSpanish[] = {
    {1, "No puede encontrar "},
    {2, "No puede abrir archivo de información de actualización"},
    {3, "Por favor espere mientras las actualizaciones son instaladas."},
    {4, "Esto Instalara una actualización de su versión de software de Quenterra. Presione el botón de Instalar "
        "para comenzar."},
    {5, "Actualización Completada"},
    {6, "Actualizaciones han sido instaladas"},
    {7, "No puede abrir "},
    {8, "Copiando "},
    {9, " para "},
    {10, "No puede extraer "},
    {11, "No puede Instalar "},
    {12, "Por favor asegurase que Excel este cerrado.\n\nSi este problema continua, por favor use Administrador de "
         "Tareas de Windows (Ctrl+Alt+Del)\npara finalizar cualquier Instancia de Excel.exe encontrada en el "
         "proceso lista."},
    {13, "Registrando "},
    {14, "No puede Registrarse "},
    {15, "Desregistrando "},
    {16, "No puede desregistrar "},
    {18, "&Instalar"},
    {19, "&Cancelar"},
    {20, "&Cerrar"},
    {21, "Actualizaciones de Software Quenterra"},
};

}  // namespace

QString clsUpdateLanguage::msg(int n, const QString& msgText) const {
  // The comparison is case-sensitive, so "es" gets the caller's text just as an empty code does.
  if (lc.isEmpty() || lc != QLatin1String("ES")) return msgText;
  for (const SpanishText& s : kSpanish)
    if (s.id == n) return QString::fromUtf8(s.text);
  // Reached for "ES" when no row matches: 22 has none, so its text stays as passed.
  return msgText;
}

}  // namespace tl::updater
