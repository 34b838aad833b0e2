# A second, separate calculation of the pinch model in Python, written from the model's
# formulas and not from the C++ code, for the expected numbers of whole_run_test.cpp.
# Python floats are IEEE doubles; powers are written as x**n, the temperature
# iteration and the run loop's stop tests and stage switch as the program makes them.
#
#   python3 step_oracle.py SETUP STEPS   state after STEPS steps (0: run to the stop)
#   SETUP: deuterium | iron | trapped   (the sets of model/example_setups.h)
import math, sys

def setups():
    D = dict(Z1=1,A1=4,mb1=2,ksi1=1,Z2=1,A2=4,mb2=2,ksi2=0,P=3,H=1,R=1,U=13.5,L=110,C=30,ALF=2,Bz=0,Rdist=1,Rs=0.5,t0=0,T1l=200,T1u=500,T2l=500,T2u=5000)
    Fe = dict(Z1=1,A1=4,mb1=2,ksi1=0.99,Z2=26,A2=56,mb2=1,ksi2=0.01,P=10,H=0.5,R=0.1,U=20,L=50,C=10,ALF=1,Bz=0,Rdist=0.1,Rs=0.05,t0=0,T1l=200,T1u=500,T2l=500,T2u=5000)
    Tr = dict(Z1=1,A1=4,mb1=2,ksi1=0.5,Z2=26,A2=56,mb2=1,ksi2=0.5,P=30,H=0.5,R=0.2,U=20,L=5,C=10,ALF=1,Bz=0,Rdist=0.2,Rs=0,t0=0,T1l=200,T1u=500,T2l=500,T2u=5000)
    return dict(deuterium=D, iron=Fe, trapped=Tr)

def sexp(x):
    x = max(-1400.0, min(1400.0, x))
    try: return math.exp(x)
    except OverflowError: return float('inf')

def mean_charge(T, tne, tli, Z):
    if Z < 10: return max(0.2, Z - 1/T)
    if T < tne: return math.sqrt(T/tne)*(Z-10)
    if T < tli: return (7*T - (Z-3)*tne + (Z-10)*tli)/(tli-tne)
    if T < 5*tli: return 0.5*T/tli + Z - 3.5
    return Z - 5*tli/T

class S: pass

def init(p):
    s = S()
    s.elf = math.log(1/(1-sexp(-1)))
    apm = p['mb1']*p['ksi1'] + p['mb2']*p['ksi2']
    s.x1 = p['mb1']*p['ksi1']/apm; s.x2 = p['mb2']*p['ksi2']/apm
    s.m1 = (0.000334/2)*p['A1']/p['mb1']; s.m2 = (0.000334/2)*p['A2']/p['mb2']
    s.m = s.m1*s.x1 + s.m2*s.x2
    s.nax = p['P']*0.0003537*apm
    s.bzflux = p['R']**2*p['Bz']
    s.L = 1e-9*p['L']; s.Cap = 1e-6*p['C']; s.Uc = 1000*p['U']
    s.om = 1/math.sqrt(s.L*s.Cap); s.Imax = s.Uc*s.om*s.Cap
    s.r = p['R']; s.rs = p['Rs']; s.time = p['t0']
    s.comp = []
    for Z in (p['Z1'], p['Z2']):
        tsw = max(1, Z-18)**2; tne = 0.00065*Z**4; tli = 9.66*tne if Z < 15 else 4.2*tne
        s.comp.append((tsw, tne, tli))
    gd = lambda r: s.nax*sexp(-r/p['Rdist'])
    s.gd = gd
    area = lambda: abs(math.pi*(s.r+s.rs)*(s.r-s.rs))
    s.area = area
    s.ni = gd(p['Rs']); s.h = p['H']; s.T = 1.0; s.Tp = 1.0
    s.V = 0; s.mom = 0; s.st = 0; s.K = 0; s.z = [1.0, 1.0]
    s.Ni = area()*s.ni; s.Ne = (s.x1*1 + s.x2*1)*s.Ni; s.ne = s.Ne/area()
    s.W = 1.5*16*(s.Ni+s.Ne)*s.T
    s.pd = gd(p['Rs'])*(s.x1+s.x2)
    s.I = s.Imax*math.sin(p['t0']*s.om); s.Uc = s.Uc*math.cos(p['t0']*s.om)
    s.dt = 1e-9
    s.acc = [0]*6; s.mark = ''
    return s

def radiation(p, s, Z, x, vT):
    if x < 1e-9: return 0.0
    k = 0 if abs(Z - p['Z1']) < 1 else 1
    z = s.z[k]; tsw, tne, tli = s.comp[k]; T = s.T
    brems = min(1.5e8*z**2*math.sqrt(T)*s.Ni*x*s.ne, 2*math.pi*1e5*s.r*T**4)
    if Z < 2: s.mark = ' '; return brems
    xa = x if Z - z >= 1 else min(1, 5*tli/T)*x
    if T < 0.5*tne: E = 2*T*(1-T/tne)
    elif T < tne: E = 2*T**2/tne
    elif T < 2*tne: E = (2.8-0.8*T/tne)*T
    elif T < 4*tne: E = (1.8-0.3*T/tne)*T
    elif T < 6*tne: E = (0.8*T/tne-2.6)*T
    else: E = 2.2*T
    E = min(E, 10*Z**2)
    tline = 0.15*Z**2
    if T < 1: lp = 7.5e12*Z**3*s.ne*s.Ni*x/math.sqrt(T)*sexp(-2/T)
    elif T < tline: lp = 1e12*Z**3*s.ne*s.Ni*x/math.sqrt(T)
    else: lp = 4e11*Z**4*s.ne*s.Ni*x/T
    ta = 6e-15*E/(0.01*xa*s.ni)
    lws = vT if s.st == 0 else min(abs(s.V), s.r/ta) + vT
    l = ta*lws; tau = (s.r - s.rs)/l
    ca = (4.2e6 if T < tsw else 2.3e7)/(E**2*T*math.sqrt(T))
    beta = s.ne*ca/s.elf
    s.tau = tau; s.ca = ca; s.beta = beta
    Re = 0
    if tau**2*beta > 1:
        Re = math.sqrt((s.r+s.rs)*tau*math.sqrt((s.r**2-s.rs**2)*beta))
        if Re/2 < s.rs: Re = tau**2*beta*(s.r**2-s.rs**2)*(s.r+s.rs)**2/(8*s.rs**3) + s.rs
    if Re < l and beta > 1: Re = l
    if Re > s.r:
        s.mark = '+'; return (s.r**2-s.rs**2)*lp*math.sqrt(s.r/Re)/(Re**2-s.rs**2) + brems
    s.mark = '-'; return lp + brems

def step(p, s):
    T = s.T; ne = s.ne; ni = s.ni; x1, x2 = s.x1, s.x2; z1, z2 = s.z; st = s.st; r = s.r; rs = s.rs
    vT = math.sqrt(3e7*16*T/s.m)
    cs = math.sqrt((ne/ni+1)/3)*vT
    h = min(p['H'], p['ALF']*r)
    ax = 2*cs/p['H']; nl = 2*st*cs/(p['ALF']*r)
    nu = ax + nl
    if st == 0: nu = nu*((r**2-rs**2)/r**2)
    dRs = -cs*math.sqrt(ni/s.gd(rs))*(1-st)
    I = s.I
    u = I/(16*s.Ne*vT)
    nuan = 1*u**2*1000*I/(r*s.m)*(math.sqrt(s.m1*z1)*x1 + math.sqrt(s.m2*z2)*x2)
    nuc = 2e15*ni*(z1**2*x1 + z2**2*x2)/(math.sqrt(T)*T)
    s.an = ' +' if nuan > nuc else ' -'
    sig = 2.2e18*ne/(nuc+nuan)
    E = 90*I/(s.area()*sig)
    dt = 1.2*s.dt
    Bz = s.bzflux/r**2
    F = 0.01*I**2/r - 0.25*r*Bz**2
    pr = T*16*(ne+ni)
    Qmag = -1e-7*F*s.V
    Qouf = -(s.area()*pr + s.W)*nu
    Q = I*E
    Qan = Q*nuan/(nuc+nuan); Qcoul = Q - Qan
    Qrad = radiation(p, s, p['Z1'], x1, vT) + radiation(p, s, p['Z2'], x2, vT)
    Pmax = max(abs(Qmag), abs(Qouf), abs(Q), abs(Qrad))
    rate = max(30*nu, 10*abs(s.V/(r-rs)), 10*Pmax/(s.W-s.K), 100*abs(s.V)/r, 1/dt)
    dt = 1/rate
    Qrad = -Qrad
    inc = dt*1e20*ne
    if p['T1l'] < T < p['T1u']: s.acc[0] += inc; s.acc[1] += dt; s.acc[2] += Qrad*dt*h
    if p['T2l'] < T < p['T2u']: s.acc[3] += inc; s.acc[4] += dt; s.acc[5] += Qrad*dt*h
    B = Qmag + Qouf + Q + Qrad
    s.W = s.W + (B - 6*math.pi*rs*dRs*(s.gd(rs)+s.pd)*s.Tp*16)*dt
    dP = (2*math.pi*1e7*pr*(r-rs) - F)*dt
    s.mom = (1 - (0.5*st*nl + nu)*dt)*s.mom + (st+1)*dP
    s.Ni = (1-nu*dt)*s.Ni - 2*math.pi*rs*s.pd*dRs*dt
    s.V = s.mom/(s.Ni*s.m)
    s.r = r + s.V*dt
    s.rs = rs + dRs*dt
    dL = -p['ALF']*2e-9*s.V if h < p['H'] else -2e-9*s.V*h/s.r
    s.L = s.L + dL*dt
    Ucol = E*h
    s.Uc = s.Uc - I*dt/s.Cap
    dI = (s.Uc - Ucol - I*dL)/s.L
    s.I = I + dI*dt
    s.K = (2-st)*2.5e-8*s.mom*s.V
    Tn = s.T
    while True:
        s.T = Tn
        Tn = (s.W - s.K)/(1.5*16*s.Ni*(s.z[0]*s.x1 + s.z[1]*s.x2 + 1))
        s.z = [mean_charge(Tn, s.comp[0][1], s.comp[0][2], p['Z1']), mean_charge(Tn, s.comp[1][1], s.comp[1][2], p['Z2'])]
        if abs(Tn - s.T) < 0.001*s.T: break
    s.T = Tn
    s.Ne = (s.z[0]*s.x1 + s.z[1]*s.x2)*s.Ni
    s.ne = s.Ne/s.area(); s.ni = s.Ni/s.area()
    s.time += dt; s.dt = dt
    s.Q = (Qcoul, Qan, Qmag, Qouf, Qrad)

name = sys.argv[1]; n = int(sys.argv[2])
p = setups()[name]; s = init(p)
steps = 0
while n == 0 or steps < n:
    step(p, s); steps += 1
    if n == 0 and (s.I < 0 or s.r < 1e-5 or s.T > 50000): break
    if s.rs < 0: s.rs = 0; s.st = 1
print(f"steps {steps}")
for k in ['time','dt','r','rs','V','mom','Ni','ne','T','W','K','I','Uc','L']:
    print(f"{k} = {getattr(s,k)!r}")
print("z =", s.z, "Q =", s.Q, "mark =", repr(s.mark), "an =", s.an)
print("tau beta ca", getattr(s,'tau',None), getattr(s,'beta',None), getattr(s,'ca',None))
print("acc", s.acc)
