#!/usr/bin/python3
"""Un controlador PI externo para Vasorel - Tanque, por Modbus TCP (pymodbus 3.0).

Cada 100 ms lee el nivel y la consigna (registros de entrada 0 y 1) y escribe la demanda de la
válvula manipulada (registro de retención 0), en centésimas de %. La consola solo la aplica en
«Control externo»; mientras tanto el PI sigue la apertura de la válvula, para que la entrada en
ese modo sea sin salto.

    /usr/bin/python3 ejemplos/pid_externo.py --kp 10 --ti 10
    /usr/bin/python3 ejemplos/pid_externo.py --host 192.168.1.20 --puerto 1502 --kp 5 --ti 20
"""

import argparse
import logging
import sys
import time

from pymodbus.client import ModbusTcpClient
from pymodbus.exceptions import ModbusException

# El mapa de registros del README (direcciones desde 0).
IR_NIVEL, IR_CONSIGNA, IR_APERTURA = 0, 1, 3
IR_MODO, IR_VALVULA, IR_VIGILANCIA = 8, 9, 12
IR_CUANTOS = 13
HR_DEMANDA = 0
MODO_EXTERNO = 2
VIGILANCIA = {0: "sin control externo", 1: "esperando", 2: "activo", 3: "mantiene", 4: "posición segura"}


class ControladorPI:
    """PI en forma de posición con anti-windup por recorte: la integral no crece mientras la
    salida está en un límite y el error la empujaría más allá."""

    def __init__(self, kp, ti):
        self.kp = kp
        self.ti = ti
        self.integral = 0.0

    def seguir(self, salida, error):
        """Sin control externo: la integral toma el valor que da la salida actual."""
        self.integral = min(max(salida - self.kp * error, 0.0), 100.0)

    def paso(self, error, dt):
        proporcional = self.kp * error
        integral = self.integral + self.kp * dt / self.ti * error
        libre = proporcional + integral
        saturada_arriba = libre > 100.0 and error > 0
        saturada_abajo = libre < 0.0 and error < 0
        if not (saturada_arriba or saturada_abajo):
            self.integral = min(max(integral, 0.0), 100.0)
        return min(max(proporcional + self.integral, 0.0), 100.0)


def argumentos():
    p = argparse.ArgumentParser(description="Controlador PI externo para Vasorel - Tanque (Modbus TCP).")
    p.add_argument("--host", default="127.0.0.1", help="dirección del simulador (127.0.0.1)")
    p.add_argument("--puerto", "--port", type=int, default=1502, help="puerto Modbus TCP (1502)")
    p.add_argument("--kp", type=float, default=10.0, help="ganancia proporcional (10)")
    p.add_argument("--ti", type=float, default=10.0, help="tiempo integral en segundos (10)")
    p.add_argument("--unidad", type=int, default=1, help="unidad Modbus (1)")
    p.add_argument("--periodo", type=float, default=0.1, help="periodo del controlador en segundos (0,1)")
    p.add_argument("--segundos", type=float, default=0.0, help="termina tras este tiempo (0: nunca)")
    a = p.parse_args()
    if a.kp <= 0 or a.ti <= 0 or a.periodo <= 0 or a.segundos < 0:
        p.error("Kp, Ti y el periodo deben ser mayores que 0, y los segundos 0 o más")
    return a


def conectar(cliente, destino, queda):
    """Conecta, reintentando cada segundo mientras queda() sea cierto."""
    while not cliente.connect():
        print(f"Sin conexión con {destino}; se reintenta en 1 s.", flush=True)
        if not queda():
            return False
        time.sleep(1.0)
    return True


def main():
    a = argumentos()
    logging.getLogger("pymodbus").setLevel(logging.CRITICAL)  # los fallos los cuenta este programa
    destino = f"{a.host}:{a.puerto}"
    cliente = ModbusTcpClient(a.host, port=a.puerto, timeout=1)
    pi = ControladorPI(a.kp, a.ti)
    inicio = time.monotonic()
    siguiente = inicio
    proximo_informe = inicio
    anterior = None
    respondio = False
    print(f"PI externo: {destino}, Kp = {a.kp:g}, Ti = {a.ti:g} s, cada {a.periodo * 1000:g} ms", flush=True)

    def queda():
        return a.segundos == 0 or time.monotonic() - inicio < a.segundos

    try:
        conectado = conectar(cliente, destino, queda)
        while conectado and queda():
            siguiente += a.periodo
            ahora = time.monotonic()
            try:
                r = cliente.read_input_registers(0, IR_CUANTOS, slave=a.unidad)
                if r.isError():
                    raise ModbusException(str(r))
                reg = r.registers
                nivel = reg[IR_NIVEL] / 100.0
                consigna = reg[IR_CONSIGNA] / 100.0
                # Abrir V2 (descarga) baja el nivel: la acción se invierte.
                sentido = 1.0 if reg[IR_VALVULA] == 0 else -1.0
                error = sentido * (consigna - nivel)
                dt = a.periodo if anterior is None else ahora - anterior
                anterior = ahora
                if reg[IR_MODO] == MODO_EXTERNO:
                    salida = pi.paso(error, dt)
                else:
                    salida = reg[IR_APERTURA] / 100.0
                    pi.seguir(salida, error)
                w = cliente.write_register(HR_DEMANDA, round(salida * 100), slave=a.unidad)
                if w.isError():
                    raise ModbusException(str(w))
                respondio = True
                if ahora >= proximo_informe:
                    proximo_informe += 1.0
                    valvula = "V1" if sentido > 0 else "V2"
                    estado = VIGILANCIA.get(reg[IR_VIGILANCIA], "?")
                    print(f"{ahora - inicio:7.1f} s  SP {consigna:6.2f} %  nivel {nivel:6.2f} %  "
                          f"demanda {valvula} {salida:6.2f} %  vigilancia: {estado}", flush=True)
            except (ModbusException, OSError) as fallo:
                print(f"Fallo de comunicación con {destino}: {fallo}", flush=True)
                cliente.close()
                time.sleep(1.0)
                conectado = conectar(cliente, destino, queda)
                anterior = None
                siguiente = time.monotonic()
                continue
            espera = siguiente - time.monotonic()
            if espera > 0:
                time.sleep(espera)
            else:
                siguiente = time.monotonic()  # retrasado: no se recupera a ráfagas
    except KeyboardInterrupt:
        pass
    finally:
        cliente.close()
    print("Fin.", flush=True)
    return 0 if respondio else 1


if __name__ == "__main__":
    sys.exit(main())
